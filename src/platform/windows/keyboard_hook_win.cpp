// The low-level keyboard hook. Windows calls the hook procedure on the thread
// that installed it, for every key event of the desktop, so the procedure
// only reads the filter, sends the filter's masking key and calls the next
// hook.

#include <windows.h>

#include <atomic>

#include "wide_text.h"
#include "windows_platform.h"

namespace orlix::platform::windows {
namespace {

// An unassigned virtual key: pressed between Win's press and release, it
// makes the system read Win+key instead of a lone Win tap, and no program
// acts on it.
constexpr WORD kMaskKey = 0xE8;

// How often the hook is installed anew. Windows removes a hook that once
// answered later than LowLevelHooksTimeout without telling its thread; a
// fresh one ends such a removal.
constexpr UINT kReinstallInterval = 1000;  // ms

std::atomic<KeyFilter> installed_filter{nullptr};
std::atomic<DesktopSwitchHandler> installed_desktop_switch_handler{nullptr};
thread_local HHOOK this_thread_hook = nullptr;
thread_local UINT_PTR reinstall_timer = 0;
thread_local HWINEVENTHOOK this_thread_desktop_switch_hook = nullptr;

bool held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

bool own_key(const KBDLLHOOKSTRUCT& key) { return (key.flags & LLKHF_INJECTED) && key.dwExtraInfo == kOwnKeyMark; }

// Queued behind the event being answered (which the filter swallows), ahead
// of any key typed later.
void send_mask_key() {
    INPUT inputs[2]{};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = kMaskKey;
        input.ki.dwExtraInfo = kOwnKeyMark;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

LRESULT CALLBACK keyboard_hook_proc(int n_code, WPARAM w_param, LPARAM l_param) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l_param);
    if (n_code >= 0 && !own_key(*key)) {
        const KeyFilter filter = installed_filter.load(std::memory_order_relaxed);
        // The system's key state, read in the hook, is the state before this
        // event, and knows only the presses that no hook swallowed; the
        // filter uses it to let go of a modifier whose key-up the hook missed
        // (Win+L, a secure-desktop prompt) and to learn of one pressed before
        // the hook ran. All four come from the same state, Alt too.
        const KeyModifiers modifiers{held(VK_MENU), held(VK_CONTROL), held(VK_LWIN), held(VK_RWIN)};
        const KeyAnswer answer =
            filter ? filter(KeyEvent{n_code, static_cast<std::uint32_t>(w_param), key->vkCode, modifiers}) : KeyAnswer{};
        if (answer.mask_win) send_mask_key();
        if (answer.swallow) return 1;
    }
    return CallNextHookEx(nullptr, n_code, w_param, l_param);
}

// The new hook is first in the chain before the old one goes, so no key
// finds the thread without one; no hook call comes between the two calls.
void CALLBACK reinstall(HWND, UINT, UINT_PTR, DWORD) {
    if (const HHOOK fresh = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, nullptr, 0)) {
        UnhookWindowsHookEx(this_thread_hook);
        this_thread_hook = fresh;
    }
}

// Out of context, so the system calls it on the hook's thread, from its
// message loop.
void CALLBACK desktop_switched(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    if (const DesktopSwitchHandler handler = installed_desktop_switch_handler.load()) handler();
}

}  // namespace

Result<std::uint32_t> WindowsKeyboardHook::install_on_this_thread(KeyFilter filter,
                                                                 DesktopSwitchHandler on_desktop_switch) {
    // The system passes a key whose hook does not answer in time, so the
    // thread runs ahead of normal programs and the hook finds what it uses
    // made: the thread's message queue (a hook whose thread has none yet is
    // passed by, under Wine at least) and the thread's key state.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    held(VK_LWIN);
    installed_filter.store(filter);
    this_thread_hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, nullptr, 0);
    if (!this_thread_hook) return Error{system_error_text(GetLastError())};
    reinstall_timer = SetTimer(nullptr, 0, kReinstallInterval, reinstall);
    installed_desktop_switch_handler.store(on_desktop_switch);
    this_thread_desktop_switch_hook = SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr,
                                                      desktop_switched, 0, 0, WINEVENT_OUTOFCONTEXT);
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
    if (this_thread_desktop_switch_hook) UnhookWinEvent(this_thread_desktop_switch_hook);
    this_thread_desktop_switch_hook = nullptr;
    if (reinstall_timer) KillTimer(nullptr, reinstall_timer);
    reinstall_timer = 0;
    if (this_thread_hook) UnhookWindowsHookEx(this_thread_hook);
    this_thread_hook = nullptr;
}

Status WindowsKeyboardHook::post_quit(std::uint32_t thread_id) {
    if (!PostThreadMessageW(thread_id, WM_QUIT, 0, 0)) return Error{system_error_text(GetLastError())};
    return ok_status();
}

}  // namespace orlix::platform::windows
