#include "key_rules.h"

namespace orlix::kiosk {
namespace {

using platform::KeyEvent;

bool is_key_message(std::uint32_t message) {
    return message == platform::kWmKeyDown || message == platform::kWmSysKeyDown || message == platform::kWmKeyUp ||
           message == platform::kWmSysKeyUp;
}

bool is_down(std::uint32_t message) {
    return message == platform::kWmKeyDown || message == platform::kWmSysKeyDown;
}

void track(const KeyEvent& event, HookKeyState& state) {
    const bool down = is_down(event.message);
    switch (event.vk) {
    case kVkControl: case kVkLeftControl: case kVkRightControl: state.ctrl = down; break;
    case kVkMenu: case kVkLeftMenu: case kVkRightMenu: state.alt = down; break;
    case kVkLeftWin: state.left_win = down; break;
    case kVkRightWin: state.right_win = down; break;
    default: break;
    }
}

}  // namespace

bool swallow_key(const KeyEvent& event, HookKeyState& state, Switches switches) {
    if (event.n_code < 0 || !is_key_message(event.message)) return false;
    if (event.modifiers) {
        state = HookKeyState{event.modifiers->alt, event.modifiers->ctrl, event.modifiers->left_win,
                             event.modifiers->right_win};
    }
    track(event, state);
    const bool win = state.left_win || state.right_win;
    const std::uint32_t vk = event.vk;
    if (switches.block_winv && win && (vk == kVkV || vk == kVkOemPeriod)) return true;
    if (!switches.kiosk_key_guard) return false;
    if (vk == kVkLeftWin || vk == kVkRightWin) return true;
    if (win) return true;
    if (state.alt && (vk == kVkTab || vk == kVkEscape || vk == kVkF4)) return true;
    if (vk == kVkEscape && state.ctrl) return true;
    return false;
}

}  // namespace orlix::kiosk
