#include "key_rules.h"

#include <optional>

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

// The modifier flag a key sets, with its swallowed-press mark; none for other
// keys.
struct ModifierSlot {
    bool* down;
    bool* swallowed_press;
};

std::optional<ModifierSlot> modifier_of(std::uint32_t vk, HookKeyState& state) {
    switch (vk) {
    case kVkControl: case kVkLeftControl: case kVkRightControl:
        return ModifierSlot{&state.ctrl, &state.swallowed_press.ctrl};
    case kVkMenu: case kVkLeftMenu: case kVkRightMenu:
        return ModifierSlot{&state.alt, &state.swallowed_press.alt};
    case kVkLeftWin: return ModifierSlot{&state.left_win, &state.swallowed_press.left_win};
    case kVkRightWin: return ModifierSlot{&state.right_win, &state.swallowed_press.right_win};
    default: return std::nullopt;
    }
}

void clear_if_released(bool& down, bool swallowed_press, bool system_down) {
    if (down && !swallowed_press && !system_down) down = false;
}

void clear_stale(const platform::KeyModifiers& system, HookKeyState& state) {
    clear_if_released(state.alt, state.swallowed_press.alt, system.alt);
    clear_if_released(state.ctrl, state.swallowed_press.ctrl, system.ctrl);
    clear_if_released(state.left_win, state.swallowed_press.left_win, system.left_win);
    clear_if_released(state.right_win, state.swallowed_press.right_win, system.right_win);
}

bool decide(const KeyEvent& event, const HookKeyState& state, Switches switches) {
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

}  // namespace

bool swallow_key(const KeyEvent& event, HookKeyState& state, Switches switches) {
    if (event.n_code < 0 || !is_key_message(event.message)) return false;
    if (event.modifiers) clear_stale(*event.modifiers, state);
    const bool down = is_down(event.message);
    const auto modifier = modifier_of(event.vk, state);
    if (modifier) *modifier->down = down;
    const bool swallowed = decide(event, state, switches);
    // Whether the system saw this press decides whether its key state may
    // clear the modifier later.
    if (modifier) *modifier->swallowed_press = down && swallowed;
    return swallowed;
}

}  // namespace orlix::kiosk
