// The device watcher's hidden window as Windows feeds it: a broadcast display
// change, device-interface arrivals and removals carrying a path, and stop.

#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "device_watcher/device_watcher.h"
#include "platform/windows/windows_platform.h"
#include "windows_test_support.h"

namespace orlix::device_watcher {
namespace {

using nlohmann::json;
using namespace orlix::testing::windows;

constexpr GUID kUsbDevice = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID kHid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID kMonitor = {0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};
constexpr GUID kVolume = {0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// A DEV_BROADCAST_DEVICEINTERFACE_W with room for its path, as Windows
// builds one: dbcc_size counts the header and the path with its NUL.
std::vector<std::byte> interface_broadcast(const GUID& interface_class, const std::wstring& path) {
    // The size counts only the bytes up to dbcc_name plus the path and its NUL: a path of 10
    // characters adds 11 × 2 = 22 bytes to that offset, and this is the value written into
    // dbcc_size.
    const std::size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(wchar_t);
    // The buffer is never smaller than the structure itself, so writing the header fields stays
    // inside it even for an empty path. The vector's bytes start at zero, which leaves the
    // reserved field zero and supplies the NUL after the copied path.
    std::vector<std::byte> bytes(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)));
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    broadcast->dbcc_size = static_cast<DWORD>(size);
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast->dbcc_classguid = interface_class;
    // Only the path's characters are copied; the terminating NUL is the zero byte already in the
    // buffer.
    std::copy(path.begin(), path.end(), broadcast->dbcc_name);
    return bytes;
}

class DeviceWatcherWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback may run on another thread than the test's, so each event is appended under
        // mutex_ and arrived_ wakes any test waiting for it.
        ASSERT_TRUE(watcher_->start([this](const std::string& event, const json& payload) {
            std::lock_guard lock(mutex_);
            events_.push_back(json{{"event", event}, {"payload", payload}});
            arrived_.notify_all();
        }).ok());
        // The window is looked up by class and title, polling every 50 ms for up to 600 tries (30
        // seconds), because it may not exist yet when start returns.
        for (int i = 0; i < 600 && !window_; ++i) {
            window_ = FindWindowW(L"OrlixHalvaneDeviceWatcher", L"OrlixHalvaneDeviceWatcher");
            if (!window_) Sleep(50);
        }
        ASSERT_NE(window_, nullptr) << "the watcher made no window";
    }

    // Members are destroyed in reverse order, so events_, arrived_ and mutex_ would go before
    // watcher_; resetting it here first stops the watch while everything its callback touches
    // still exists.
    void TearDown() override { watcher_.reset(); }

    // Sends the message to the watcher's window and answers the events it led
    // to; a send returns once the window procedure has run.
    std::vector<json> events_after(UINT message, WPARAM w_param, LPARAM l_param) {
        {
            std::lock_guard lock(mutex_);
            events_.clear();
        }
        // Every message these tests send is expected to be answered with 0 by the window
        // procedure.
        EXPECT_EQ(SendMessageW(window_, message, w_param, l_param), 0);
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<json> events_after_device(WPARAM event, const GUID& interface_class, const std::wstring& path) {
        // The broadcast is a local that outlives the synchronous send below, so the pointer passed
        // as LPARAM stays valid for the window procedure.
        auto broadcast = interface_broadcast(interface_class, path);
        return events_after(WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(broadcast.data()));
    }

    // Builds an event in the same shape that the start callback records, so expectations compare
    // as whole JSON values.
    static json device_change(const char* kind, const json& name) {
        return json{{"event", "device-change"}, {"payload", {{"kind", kind}, {"name", name}}}};
    }

    // Declared before watcher_, so it is constructed first and already exists when the watcher
    // takes it.
    platform::windows::WindowsDeviceNotifications source_;
    // Lines the watcher reports through its diagnostic callback; a clean start leaves this empty.
    std::vector<std::string> diagnostics_;
    std::unique_ptr<DeviceWatcher> watcher_ =
        std::make_unique<DeviceWatcher>(source_, [this](const std::string& line) { diagnostics_.push_back(line); });
    HWND window_ = nullptr;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<json> events_;
};

TEST_F(DeviceWatcherWindow, RegistersForTheThreeInterfaceClasses) {
    // Registration for the interface classes is judged by its silence: any failure would have
    // added a diagnostic line.
    EXPECT_TRUE(diagnostics_.empty()) << ::testing::PrintToString(diagnostics_);
}

TEST_F(DeviceWatcherWindow, HearsABroadcastDisplayChange) {
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Sent to every top-level window, as Windows does when the display
    // settings change: the watcher's hidden window is one of them.
    DWORD_PTR answer = 0;
    // The broadcast goes to every top-level window; SMTO_ABORTIFHUNG and the 30-second limit keep
    // a hung window elsewhere from stalling the test, and a zero result means the send failed.
    ASSERT_NE(SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024), SMTO_ABORTIFHUNG,
                                  30'000, &answer),
              0);
    std::unique_lock lock(mutex_);
    // The event is awaited rather than read at once, with a 30-second bound, before the single
    // expected change is compared.
    arrived_.wait_for(lock, std::chrono::seconds(30), [this] { return !events_.empty(); });
    // A broadcast display change carries no device path, so its name is null.
    EXPECT_EQ(events_, std::vector<json>{device_change("display_change", nullptr)});
}

TEST_F(DeviceWatcherWindow, TurnsArrivalsAndRemovalsIntoChangesWithTheirPath) {
    // The USB path holds non-ASCII letters, so the expected name also checks the wide path's
    // conversion back to UTF-8.
    const std::wstring usb = wide("\\\\?\\USB#VID_1234&PID_5678#Łódź-01#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    const std::wstring hid = L"\\\\?\\HID#VID_046D&PID_C31C&MI_00#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const std::wstring monitor = L"\\\\?\\DISPLAY#DEL4321#5&2f2c6c2&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
    EXPECT_EQ(events_after_device(DBT_DEVICEARRIVAL, kUsbDevice, usb),
              std::vector<json>{device_change("usb_arrival", utf8(usb))});
    EXPECT_EQ(events_after_device(DBT_DEVICEREMOVECOMPLETE, kUsbDevice, usb),
              std::vector<json>{device_change("usb_removal", utf8(usb))});
    EXPECT_EQ(events_after_device(DBT_DEVICEARRIVAL, kHid, hid),
              std::vector<json>{device_change("hid_arrival", utf8(hid))});
    EXPECT_EQ(events_after_device(DBT_DEVICEREMOVECOMPLETE, kHid, hid),
              std::vector<json>{device_change("hid_removal", utf8(hid))});
    // A monitor-class arrival is reported as a display change that carries the interface path,
    // unlike the broadcast one.
    EXPECT_EQ(events_after_device(DBT_DEVICEARRIVAL, kMonitor, monitor),
              std::vector<json>{device_change("display_change", utf8(monitor))});
}

TEST_F(DeviceWatcherWindow, IgnoresOtherEventsAndClasses) {
    // Query-remove is neither an arrival nor a removal complete, so it yields nothing.
    EXPECT_TRUE(events_after_device(DBT_DEVICEQUERYREMOVE, kUsbDevice, L"\\\\?\\USB#1").empty());
    // The volume class is not one of the classes the watcher reports.
    EXPECT_TRUE(events_after_device(DBT_DEVICEARRIVAL, kVolume, L"\\\\?\\STORAGE#Volume#1").empty());
    // DBT_DEVNODES_CHANGED comes with no broadcast structure at all.
    EXPECT_TRUE(events_after(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0).empty());
    // An arrival whose LPARAM is null must be ignored without being read.
    EXPECT_TRUE(events_after(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0).empty());
}

TEST_F(DeviceWatcherWindow, StopEndsTheWatchAndTakesTheWindowAway) {
    // Others' WM_CLOSE, sent to every window of the program, does not end it.
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_));
    watcher_.reset();  // stops the watch and waits for its thread
    EXPECT_FALSE(IsWindow(window_));
}

}  // namespace
}  // namespace orlix::device_watcher
