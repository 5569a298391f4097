#pragma once
// Which key events the keyboard guard swallows. Pure: the hook procedure
// calls it for every key event of the desktop.

#include <bitset>

#include "platform/keyboard_hook.h"

namespace orlix::kiosk {

inline constexpr std::uint32_t kVkTab = 0x09, kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B,
                               kVkV = 0x56, kVkLeftWin = 0x5B, kVkRightWin = 0x5C, kVkF4 = 0x73,
                               kVkLeftControl = 0xA2, kVkRightControl = 0xA3, kVkLeftMenu = 0xA4,
                               kVkRightMenu = 0xA5, kVkOemPeriod = 0xBE;

// Every key as the guard last saw it, and for each whether the guard
// swallowed its press: the system never learns of such a press, so its key
// state says nothing about that key. Either Ctrl key is kVkControl here, and
// either Alt key kVkMenu, as the system's key state reports them.
struct HookKeyState {
    std::bitset<256> down, swallowed_press;
    // The masking key was asked for since the system began to hold Win.
    bool win_masked = false;
};

struct Switches {
    bool block_winv = false;
    bool kiosk_key_guard = false;
};

// Updates `state` with the event and answers whether the event is swallowed
// and which keys the guard sends after it.
// A key is down from the key-down the hook saw to its key-up. The system's
// key state (the modifiers the event reports, and the event's own key unless
// it is one side of Ctrl or Alt) clears a press the system saw and now
// reports released, so a key-up the hook missed cannot leave it stuck, and
// adds a press the system saw before the hook ran; a press the hook
// swallowed stays down until its own key-up.
// The release of a press the system saw always passes: the system holds such
// a key until it sees the release.
// While the system holds Win, the first key-down swallowed gets the masking
// key: without a key between Win's press and release the system reads a lone
// Win tap and opens Start. For the same reason the release of a Win press the
// system saw is held back, in kiosk mode or once a key was masked, and sent
// again behind the masking key (asked for here unless it was already).
platform::KeyAnswer answer_key(const platform::KeyEvent& event, HookKeyState& state, Switches switches);
bool swallow_key(const platform::KeyEvent& event, HookKeyState& state, Switches switches);

// Whether a Win press the system saw is down.
bool system_holds_win(const HookKeyState& state);

}  // namespace orlix::kiosk
