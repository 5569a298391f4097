#include "key_rules.h"

#include <optional>

namespace orlix::kiosk {
namespace {

using platform::KeyAnswer;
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

void follow_system(bool& down, bool& swallowed_press, bool system_down) {
    if (down && !swallowed_press && !system_down) down = false;
    // Pressed before the hook ran (or while it missed the event): the system
    // saw the press.
    if (!down && system_down) {
        down = true;
        swallowed_press = false;
    }
}

void follow_system(const platform::KeyModifiers& system, HookKeyState& state) {
    follow_system(state.alt, state.swallowed_press.alt, system.alt);
    follow_system(state.ctrl, state.swallowed_press.ctrl, system.ctrl);
    follow_system(state.left_win, state.swallowed_press.left_win, system.left_win);
    follow_system(state.right_win, state.swallowed_press.right_win, system.right_win);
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

KeyAnswer answer_key(const KeyEvent& event, HookKeyState& state, Switches switches) {
    if (event.n_code < 0 || !is_key_message(event.message)) return {};
    if (event.modifiers) follow_system(*event.modifiers, state);
    const bool down = is_down(event.message);
    const auto modifier = modifier_of(event.vk, state);
    const bool was_down = modifier && *modifier->down;
    const bool system_saw_press = was_down && !*modifier->swallowed_press;
    if (modifier) *modifier->down = down;
    const bool blocked = decide(event, state, switches);
    // The system holds a press it saw until it sees the release: swallowing
    // the release would leave Win held, and every later letter would become
    // Win+letter.
    const bool release_of_seen_press = !down && system_saw_press;
    const bool swallowed = blocked && !release_of_seen_press;
    // The system saw the press if any of its key-downs (the first or a
    // repeat) passed; that decides whether its release passes and whether
    // the system's key state may clear the modifier later.
    if (modifier) *modifier->swallowed_press = down && swallowed && (!was_down || *modifier->swallowed_press);
    // While the system holds Win, a key-down it does not see must not leave
    // it reading a lone Win tap.
    return KeyAnswer{swallowed, swallowed && down && system_holds_win(state)};
}

bool swallow_key(const KeyEvent& event, HookKeyState& state, Switches switches) {
    return answer_key(event, state, switches).swallow;
}

bool system_holds_win(const HookKeyState& state) {
    return (state.left_win && !state.swallowed_press.left_win) ||
           (state.right_win && !state.swallowed_press.right_win);
}

}  // namespace orlix::kiosk
