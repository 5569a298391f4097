#pragma once
// Which key events the keyboard guard swallows. Pure: the hook procedure
// calls it for every key event of the desktop.

#include "platform/keyboard_hook.h"

namespace orlix::kiosk {

inline constexpr std::uint32_t kVkTab = 0x09, kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B,
                               kVkV = 0x56, kVkLeftWin = 0x5B, kVkRightWin = 0x5C, kVkF4 = 0x73,
                               kVkLeftControl = 0xA2, kVkRightControl = 0xA3, kVkLeftMenu = 0xA4,
                               kVkRightMenu = 0xA5, kVkOemPeriod = 0xBE;

// The modifiers as the guard last saw them, and for each whether the guard
// swallowed its press: the system never learns of such a press, so its key
// state says nothing about that key.
struct HookKeyState {
    bool alt = false, ctrl = false, left_win = false, right_win = false;
    struct {
        bool alt = false, ctrl = false, left_win = false, right_win = false;
    } swallowed_press;
};

struct Switches {
    bool block_winv = false;
    bool kiosk_key_guard = false;
};

// Updates `state` with the event and answers whether the event is swallowed
// and whether an unassigned key's press and release go first.
// A modifier is down from the key-down the hook saw to its key-up. The
// modifiers the event reports (the system's key state) clear a press the
// system saw and now reports released, so a key-up the hook missed cannot
// leave it stuck, and add a press the system saw before the hook ran; a press
// the hook swallowed stays down until its own key-up. The release of a
// modifier press the system saw always passes.
// While the system holds Win, a swallowed key-down is preceded by the
// unassigned key: without a key between Win's press and release the system
// reads a lone Win tap and opens Start.
platform::KeyAnswer answer_key(const platform::KeyEvent& event, HookKeyState& state, Switches switches);
bool swallow_key(const platform::KeyEvent& event, HookKeyState& state, Switches switches);

// Whether a Win press the system saw is down.
bool system_holds_win(const HookKeyState& state);

}  // namespace orlix::kiosk
