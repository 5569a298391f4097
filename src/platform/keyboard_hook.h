#pragma once
// The low-level keyboard hook (WH_KEYBOARD_LL) of the keyboard-guard thread.
// The backend installs the hook on the calling thread, pumps that thread's
// messages until a quit is posted to it, and removes the hook; which keys are
// swallowed is decided by the filter, which is plain code.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

namespace orlix::platform {

inline constexpr std::uint32_t kWmKeyDown = 0x100;
inline constexpr std::uint32_t kWmKeyUp = 0x101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x105;

// The modifier keys held down before the event, as the system reports them.
struct KeyModifiers {
    bool alt = false, ctrl = false, left_win = false, right_win = false;
};

struct KeyEvent {
    int n_code = 0;
    std::uint32_t message = 0;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP
    std::uint32_t vk = 0;       // vkCode of KBDLLHOOKSTRUCT
    // When the backend knows them; otherwise the filter relies on the
    // key-downs and key-ups it has seen.
    std::optional<KeyModifiers> modifiers;
    // Whether the system holds the event's own key down before the event.
    std::optional<bool> system_holds_key;
};

// What becomes of a key event. The keys it asks for are sent after the
// answer, from the hook's thread, as the guard's own (they pass its hook):
// the hook procedure itself sends nothing, since the system waits for its
// answer only so long.
struct KeyAnswer {
    bool swallow = false;  // else it passes to the next hook
    // An unassigned key's press and release: the system holds a Win press
    // and must not read a lone Win tap (which opens Start).
    bool mask_win = false;
    // The swallowed event is sent again, behind the masking key.
    bool send_again = false;
};

// Called for every key event of the desktop on the hook's thread. A plain
// function: the hook procedure may take no lock and allocate nothing.
using KeyFilter = KeyAnswer (*)(const KeyEvent&);

// Called on the hook's thread when the input desktop switches (Win+L,
// Ctrl+Alt+Del, a secure-desktop prompt, the unlock): the key-ups typed on
// the other desktop never reach the hook.
using DesktopSwitchHandler = void (*)();

// Told of a part of the hook's set-up that failed while the hook itself runs;
// the text names the call and the system's text of the failure.
using HookWarning = std::function<void(const std::string&)>;

class KeyboardHookBackend {
public:
    virtual ~KeyboardHookBackend() = default;
    // Installs the hook for the calling thread. The value is that thread's id;
    // the error is the system's text of the failure.
    virtual Result<std::uint32_t> install_on_this_thread(KeyFilter filter, DesktopSwitchHandler on_desktop_switch,
                                                         const HookWarning& warn = {}) = 0;
    // Pumps the calling thread's messages until a quit is posted to it.
    virtual void run_message_loop() = 0;
    // Removes the calling thread's hook; its outcome is not reported.
    virtual void remove_from_this_thread() = 0;
    // Posts a quit message to the thread; the error is the system's text.
    virtual Status post_quit(std::uint32_t thread_id) = 0;
    // Passes one of the application's own key events through the installed
    // hooks; true when one swallowed it. Where the hook is system-wide (on
    // Windows) it has seen the event already, and this answers false.
    virtual bool pass_application_key(const KeyEvent&) { return false; }
};

}  // namespace orlix::platform
