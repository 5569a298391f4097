// The clipboard-history store through the WinRT Clipboard statics
// (IClipboardStatics2). The switches call it from blocking-pool threads that
// have no COM apartment of their own: C++/WinRT's factory lookup answers
// CO_E_NOTINITIALIZED by taking a process-wide multithreaded-apartment usage
// (CoIncrementMTAUsage) and asking again, so no thread's apartment is changed.
// WinRT reports failures as exceptions; they end here, as the store's
// negative answers.

#include <winrt/Windows.ApplicationModel.DataTransfer.h>
#include <winrt/Windows.Foundation.Collections.h>
#include <winrt/Windows.Foundation.h>

#include "windows_platform.h"

#pragma comment(lib, "windowsapp")

namespace orlix::platform::windows {
namespace {

using winrt::Windows::ApplicationModel::DataTransfer::Clipboard;
using winrt::Windows::ApplicationModel::DataTransfer::ClipboardHistoryItem;
using winrt::Windows::Foundation::Collections::IVectorView;

}  // namespace

bool WindowsClipboardHistory::clear_history() {
    try {
        return Clipboard::ClearHistory();
    } catch (...) {
        return false;
    }
}

// ClearHistory keeps pinned items; each listed item is deleted on its own.
// The listing's Status is not looked at: an empty or failed listing simply
// has no item to fetch.
void WindowsClipboardHistory::delete_every_history_item() {
    IVectorView<ClipboardHistoryItem> items{nullptr};
    try {
        items = Clipboard::GetHistoryItemsAsync().get().Items();
    } catch (...) {
        return;
    }
    for (std::uint32_t index = 0;; ++index) {
        ClipboardHistoryItem item{nullptr};
        try {
            item = items.GetAt(index);
        } catch (...) {
            return;  // past the end of the list
        }
        try {
            (void)Clipboard::DeleteItemFromHistory(item);
        } catch (...) {
            // An item that cannot be deleted leaves the others to go.
        }
    }
}

}  // namespace orlix::platform::windows
