// The client's own window: capture exclusion and the foreground dance.

#include <windows.h>

#include "windows_platform.h"

namespace orlix::platform::windows {

void WindowsWindowControl::set_display_affinity(std::uintptr_t native_window, std::uint32_t affinity) {
    SetWindowDisplayAffinity(reinterpret_cast<HWND>(native_window), affinity);
}

void WindowsWindowControl::bring_to_foreground(std::uintptr_t native_window) {
    HWND window = reinterpret_cast<HWND>(native_window);
    const DWORD foreground_thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD this_thread = GetCurrentThreadId();
    // Windows lets a thread take the foreground only while it shares the
    // input state of the thread that has it.
    const bool attach = foreground_thread != 0 && foreground_thread != this_thread;
    if (attach) AttachThreadInput(this_thread, foreground_thread, TRUE);
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    BringWindowToTop(window);
    if (attach) AttachThreadInput(this_thread, foreground_thread, FALSE);
}

}  // namespace orlix::platform::windows
