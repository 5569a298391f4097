// The low-level keyboard hook. Windows calls the hook procedure on the thread
// that installed it, for every key event of the desktop, and passes the event
// on when the procedure does not answer in time; so the procedure only reads
// the filter, queues the keys the filter asks for and answers. The thread's
// message loop sends the queued keys once the answer is given.

#include <windows.h>

#include <atomic>

#include "platform/own_key_queue.h"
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

// Posted to the hook's thread when the hook has queued keys to send.
constexpr UINT kSendOwnKeys = WM_APP;

std::atomic<KeyFilter> installed_filter{nullptr};
std::atomic<DesktopSwitchHandler> installed_desktop_switch_handler{nullptr};
thread_local HHOOK this_thread_hook = nullptr;
thread_local UINT_PTR reinstall_timer = 0;
thread_local HWINEVENTHOOK this_thread_desktop_switch_hook = nullptr;
thread_local OwnKeyQueue own_keys;

bool held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

bool is_key_up(WPARAM message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

bool own_key(WPARAM message, const KBDLLHOOKSTRUCT& key) {
    return (key.flags & LLKHF_INJECTED) &&
           own_keys.take_if_sent(static_cast<std::uint16_t>(key.vkCode), is_key_up(message), key.dwExtraInfo);
}

void queue_own_keys(const KeyAnswer& answer, WPARAM message, const KBDLLHOOKSTRUCT& key) {
    if (answer.mask_win) {
        own_keys.queue({kMaskKey, 0, false, false});
        own_keys.queue({kMaskKey, 0, true, false});
    }
    if (answer.send_again)
        own_keys.queue({static_cast<std::uint16_t>(key.vkCode), static_cast<std::uint16_t>(key.scanCode),
                        is_key_up(message), (key.flags & LLKHF_EXTENDED) != 0});
    if (answer.mask_win || answer.send_again) PostThreadMessageW(GetCurrentThreadId(), kSendOwnKeys, 0, 0);
}

// On the hook's thread, outside the hook procedure. Under Wine SendInput
// waits for the hooks, and the hook procedure runs meanwhile for the key
// sent: the key counts as sent before it goes.
void send_own_keys() {
    while (const auto key = own_keys.next_to_send()) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key->vk;
        input.ki.wScan = key->scan;
        input.ki.dwFlags = (key->up ? KEYEVENTF_KEYUP : 0) | (key->extended ? KEYEVENTF_EXTENDEDKEY : 0);
        input.ki.dwExtraInfo = key->tag;
        SendInput(1, &input, sizeof(INPUT));
    }
}

LRESULT CALLBACK keyboard_hook_proc(int n_code, WPARAM w_param, LPARAM l_param) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l_param);
    if (n_code >= 0 && !own_key(w_param, *key)) {
        const KeyFilter filter = installed_filter.load(std::memory_order_relaxed);
        // The system's key state, read in the hook, is the state before this
        // event, and knows only the presses that no hook swallowed; the
        // filter uses it to let go of a key whose key-up the hook missed
        // (Win+L, a secure-desktop prompt) and to learn of one pressed before
        // the hook ran. All four modifiers come from the same state, Alt too.
        const KeyModifiers modifiers{held(VK_MENU), held(VK_CONTROL), held(VK_LWIN), held(VK_RWIN)};
        const KeyAnswer answer =
            filter ? filter(KeyEvent{n_code, static_cast<std::uint32_t>(w_param), key->vkCode, modifiers,
                                     held(static_cast<int>(key->vkCode))})
                   : KeyAnswer{};
        queue_own_keys(answer, w_param, *key);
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
                                                                 DesktopSwitchHandler on_desktop_switch,
                                                                 const HookWarning& warn) {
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
    // Without these the hook still runs: a silent removal by the system, or a
    // desktop switch, then lasts.
    reinstall_timer = SetTimer(nullptr, 0, kReinstallInterval, reinstall);
    if (!reinstall_timer && warn) warn("SetTimer failed: " + system_error_text(GetLastError()));
    installed_desktop_switch_handler.store(on_desktop_switch);
    SetLastError(ERROR_SUCCESS);
    this_thread_desktop_switch_hook = SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr,
                                                      desktop_switched, 0, 0, WINEVENT_OUTOFCONTEXT);
    // The call is not documented to set the last error; it may give none.
    if (const DWORD error = GetLastError(); !this_thread_desktop_switch_hook && warn)
        warn(error ? "SetWinEventHook failed: " + system_error_text(error) : std::string("SetWinEventHook failed"));
    return static_cast<std::uint32_t>(GetCurrentThreadId());
}

void WindowsKeyboardHook::run_message_loop() {
    MSG message;
    // Only WM_QUIT (0) ends the loop; an error (-1) does not.
    while (GetMessageW(&message, nullptr, 0, 0) != 0) {
        if (message.hwnd == nullptr && message.message == kSendOwnKeys) {
            send_own_keys();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Keys asked for as the quit came: a Win release held back must still go.
    send_own_keys();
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
