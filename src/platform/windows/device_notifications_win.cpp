// Device-interface notifications: a hidden window on the calling thread,
// registered for the watched interface classes, whose procedure turns
// WM_DEVICECHANGE and WM_DISPLAYCHANGE into notifications. The window is a
// top-level one that is never shown rather than a message-only one: Windows
// sends WM_DISPLAYCHANGE to top-level windows only, and a message-only window
// would never hear of a change of the display settings.

#include <windows.h>
#include <dbt.h>

#include <vector>

#include "platform/device_interface_broadcast.h"
#include "windows_platform.h"

namespace orlix::platform::windows {
namespace {

constexpr wchar_t kWindowClassName[] = L"OrlixHalvaneDeviceWatcher";

// The sink of the watch running on this thread; the window procedure runs
// on the thread that owns the window.
thread_local const DeviceSink* this_thread_sink = nullptr;

void deliver(const DeviceNotification& notification) {
    if (this_thread_sink && *this_thread_sink) (*this_thread_sink)(notification);
}

LRESULT CALLBACK device_watcher_wnd_proc(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    switch (message) {
        case WM_CLOSE:
            // Being top-level, the window gets the WM_CLOSE that others send to
            // the program's windows; the watch outlives it.
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_DISPLAYCHANGE:
            deliver(DeviceNotification{DeviceEvent::DisplayChange, std::nullopt, std::nullopt});
            return 0;
        case WM_DEVICECHANGE:
            if (auto notification = device_change_notification(static_cast<std::uintptr_t>(w_param),
                                                                reinterpret_cast<const std::byte*>(l_param)))
                deliver(*notification);
            return 0;
        default:
            return DefWindowProcW(window, message, w_param, l_param);
    }
}

GUID to_guid(const InterfaceGuid& guid) {
    GUID result{};
    result.Data1 = guid.data1;
    result.Data2 = guid.data2;
    result.Data3 = guid.data3;
    for (std::size_t i = 0; i < guid.data4.size(); ++i) result.Data4[i] = guid.data4[i];
    return result;
}

HDEVNOTIFY register_for(HWND window, const InterfaceGuid& guid) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = kBroadcastFilterSize;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_reserved = 0;
    filter.dbcc_classguid = to_guid(guid);
    return RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

}  // namespace

Status WindowsDeviceNotifications::run(const DeviceSink& sink, const DeviceWatchWarning& warn) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = 0;
    window_class.lpfnWndProc = device_watcher_wnd_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClassName;
    // The class outlives a watch that ended; a later watch reuses it.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Error{"RegisterClassExW failed"};

    // A tool window stays out of the taskbar and the task switcher.
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClassName, kWindowClassName, WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, instance, nullptr);
    if (!window) return Error{"CreateWindowExW failed"};

    std::vector<HDEVNOTIFY> registrations;
    for (const auto& watched : kWatchedInterfaceClasses) {
        if (HDEVNOTIFY handle = register_for(window, watched.guid)) {
            registrations.push_back(handle);
        } else if (warn) {
            warn("RegisterDeviceNotificationW failed for a class");
        }
    }

    this_thread_sink = &sink;
    thread_id_.store(GetCurrentThreadId());
    // A stop() that came before the thread id was known still ends the loop.
    if (stop_requested_.load()) PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    thread_id_.store(0);
    this_thread_sink = nullptr;
    for (HDEVNOTIFY handle : registrations) UnregisterDeviceNotification(handle);
    DestroyWindow(window);
    return ok_status();
}

void WindowsDeviceNotifications::stop() {
    stop_requested_.store(true);
    if (const DWORD thread = thread_id_.load()) PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

}  // namespace orlix::platform::windows
