// The clipboard-history store through the WinRT Clipboard statics
// (Windows.ApplicationModel.DataTransfer.Clipboard, IClipboardStatics2),
// called through their ABI interfaces, so that every compiler builds it: no
// language projection is needed. The switches call it from blocking-pool
// threads that have no COM apartment of their own: a lookup that answers
// CO_E_NOTINITIALIZED takes a process-wide multithreaded-apartment usage
// (CoIncrementMTAUsage) and asks again, so no thread's apartment is changed.
// Every failure ends here, as the store's negative answer.

#include <windows.h>
#include <inspectable.h>
#include <objbase.h>
#include <roapi.h>
#include <winstring.h>

#include <chrono>
#include <mutex>

#include "async_wait.h"
#include "platform/child_runner.h"
#include "windows_platform.h"

namespace orlix::platform::windows {
namespace {

// The interfaces below are declared by their published ABI: the methods in
// vtable order, up to the last one called. Windows hands out pointers of
// these types; nothing here implements them.

// IAsyncInfo
struct AsyncInfo : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(INT32* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};
constexpr IID kAsyncInfoIid = {0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// IVectorView<ClipboardHistoryItem>
struct HistoryItemList : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IInspectable** item) = 0;
};

// IAsyncOperation<ClipboardHistoryItemsResult>
struct HistoryListing : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(IInspectable** results) = 0;
};

// IClipboardHistoryItemsResult
struct HistoryListingResult : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Status(INT32* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Items(HistoryItemList** items) = 0;
};

// IClipboardStatics2
struct ClipboardStatics2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetHistoryItemsAsync(HistoryListing** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearHistory(boolean* cleared) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteItemFromHistory(IInspectable* item, boolean* deleted) = 0;
};
constexpr IID kClipboardStatics2Iid = {0xD2AC1B6A, 0xD29F, 0x554B, {0xB3, 0x03, 0xF0, 0x45, 0x23, 0x45, 0xFE, 0x02}};
constexpr wchar_t kClipboardClass[] = L"Windows.ApplicationModel.DataTransfer.Clipboard";

// Owns one reference.
template <class Interface>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (pointer_) pointer_->Release();
    }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    Interface** out() { return &pointer_; }
    void** out_void() { return reinterpret_cast<void**>(&pointer_); }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

void join_multithreaded_apartment() {
    static std::once_flag once;
    std::call_once(once, [] {
        CO_MTA_USAGE_COOKIE cookie{};  // kept for the life of the process
        (void)CoIncrementMTAUsage(&cookie);
    });
}

bool clipboard_statics(Ref<ClipboardStatics2>& statics) {
    HSTRING_HEADER header{};
    HSTRING class_name = nullptr;
    if (FAILED(WindowsCreateStringReference(kClipboardClass, static_cast<UINT32>(wcslen(kClipboardClass)), &header,
                                            &class_name)))
        return false;
    HRESULT result = RoGetActivationFactory(class_name, kClipboardStatics2Iid, statics.out_void());
    if (result == CO_E_NOTINITIALIZED) {
        join_multithreaded_apartment();
        result = RoGetActivationFactory(class_name, kClipboardStatics2Iid, statics.out_void());
    }
    return SUCCEEDED(result) && statics;
}

// Waits for the listing as a blocking call would, until it is no longer
// running, but cancels it at the tools' deadline. True when it completed.
bool wait_for(HistoryListing* operation) {
    using Clock = std::chrono::steady_clock;
    Ref<AsyncInfo> info;
    if (FAILED(operation->QueryInterface(kAsyncInfoIid, info.out_void()))) return false;
    const auto status = [&]() -> std::optional<std::int32_t> {
        INT32 current = kAsyncStarted;
        if (FAILED(info->get_Status(&current))) return std::nullopt;
        return current;
    };
    return wait_for_async(
        Clock::now() + kBlockingPoolDeadline, status, [&] { (void)info->Cancel(); }, [] { return Clock::now(); },
        [] { Sleep(5); });
}

}  // namespace

bool WindowsClipboardHistory::clear_history() {
    Ref<ClipboardStatics2> statics;
    if (!clipboard_statics(statics)) return false;
    boolean cleared = FALSE;
    return SUCCEEDED(statics->ClearHistory(&cleared)) && cleared;
}

// ClearHistory keeps pinned items; each listed item is deleted on its own.
// The listing's Status is not looked at: an empty or failed listing simply
// has no item to fetch.
void WindowsClipboardHistory::delete_every_history_item() {
    Ref<ClipboardStatics2> statics;
    if (!clipboard_statics(statics)) return;
    Ref<HistoryListing> listing;
    if (FAILED(statics->GetHistoryItemsAsync(listing.out())) || !listing || !wait_for(listing.get())) return;
    Ref<IInspectable> results;
    if (FAILED(listing->GetResults(results.out())) || !results) return;
    // The result object's default interface is IClipboardHistoryItemsResult.
    auto* result = static_cast<HistoryListingResult*>(results.get());
    Ref<HistoryItemList> items;
    if (FAILED(result->get_Items(items.out())) || !items) return;
    for (UINT32 index = 0;; ++index) {
        Ref<IInspectable> item;
        if (FAILED(items->GetAt(index, item.out())) || !item) return;  // past the end of the list
        boolean deleted = FALSE;
        // An item that cannot be deleted leaves the others to go.
        (void)statics->DeleteItemFromHistory(item.get(), &deleted);
    }
}

}  // namespace orlix::platform::windows
