// The low-level keyboard hook. Windows calls the hook procedure on the thread
// that installed it, for every key event of the desktop, so the procedure
// only reads the filter and calls the next hook.

#include <windows.h>

#include <atomic>

#include "wide_text.h"
#include "windows_platform.h"

namespace orlix::platform::windows {
namespace {

std::atomic<KeyFilter> installed_filter{nullptr};
thread_local HHOOK this_thread_hook = nullptr;

bool held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

LRESULT CALLBACK keyboard_hook_proc(int n_code, WPARAM w_param, LPARAM l_param) {
    if (n_code >= 0) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l_param);
        const KeyFilter filter = installed_filter.load(std::memory_order_relaxed);
        // The system's key state, read in the hook, is the state before this
        // event, and knows only the presses that no hook swallowed; the
        // filter uses it to let go of a modifier whose key-up the hook missed
        // (Win+L, a secure-desktop prompt). All four come from the same
        // state, Alt too.
        const KeyModifiers modifiers{held(VK_MENU), held(VK_CONTROL), held(VK_LWIN), held(VK_RWIN)};
        if (filter && filter(KeyEvent{n_code, static_cast<std::uint32_t>(w_param), key->vkCode, modifiers}))
            return 1;
    }
    return CallNextHookEx(nullptr, n_code, w_param, l_param);
}

}  // namespace

Result<std::uint32_t> WindowsKeyboardHook::install_on_this_thread(KeyFilter filter) {
    installed_filter.store(filter);
    this_thread_hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, nullptr, 0);
    if (!this_thread_hook) return Error{system_error_text(GetLastError())};
    return static_cast<std::uint32_t>(GetCurrentThreadId());
}

void WindowsKeyboardHook::run_message_loop() {
    MSG message;
    // Only WM_QUIT (0) ends the loop; an error (-1) does not.
    while (GetMessageW(&message, nullptr, 0, 0) != 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void WindowsKeyboardHook::remove_from_this_thread() {
    if (this_thread_hook) UnhookWindowsHookEx(this_thread_hook);
    this_thread_hook = nullptr;
}

Status WindowsKeyboardHook::post_quit(std::uint32_t thread_id) {
    if (!PostThreadMessageW(thread_id, WM_QUIT, 0, 0)) return Error{system_error_text(GetLastError())};
    return ok_status();
}

}  // namespace orlix::platform::windows
