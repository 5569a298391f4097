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

bool is_win(std::uint32_t vk) { return vk == kVkLeftWin || vk == kVkRightWin; }

// Where the state keeps a key; none for a code past the virtual keys.
std::optional<std::size_t> slot_of(std::uint32_t vk) {
    switch (vk) {
    case kVkLeftControl: case kVkRightControl: return kVkControl;
    case kVkLeftMenu: case kVkRightMenu: return kVkMenu;
    default: return vk < 256 ? std::optional<std::size_t>(vk) : std::nullopt;
    }
}

void follow_system(HookKeyState& state, std::size_t slot, bool system_down) {
    if (state.down[slot] && !state.swallowed_press[slot] && !system_down) state.down[slot] = false;
    // Pressed before the hook ran (or while it missed the event): the system
    // saw the press.
    if (!state.down[slot] && system_down) {
        state.down[slot] = true;
        state.swallowed_press[slot] = false;
    }
}

void follow_system(const platform::KeyModifiers& system, HookKeyState& state) {
    follow_system(state, kVkMenu, system.alt);
    follow_system(state, kVkControl, system.ctrl);
    follow_system(state, kVkLeftWin, system.left_win);
    follow_system(state, kVkRightWin, system.right_win);
}

bool decide(const KeyEvent& event, const HookKeyState& state, Switches switches) {
    const bool win = state.down[kVkLeftWin] || state.down[kVkRightWin];
    const std::uint32_t vk = event.vk;
    if (switches.block_winv && win && (vk == kVkV || vk == kVkOemPeriod)) return true;
    if (!switches.kiosk_key_guard) return false;
    if (is_win(vk)) return true;
    if (win) return true;
    if (state.down[kVkMenu] && (vk == kVkTab || vk == kVkEscape || vk == kVkF4)) return true;
    if (vk == kVkEscape && state.down[kVkControl]) return true;
    return false;
}

}  // namespace

KeyAnswer answer_key(const KeyEvent& event, HookKeyState& state, Switches switches) {
    if (event.n_code < 0 || !is_key_message(event.message)) return {};
    const auto slot = slot_of(event.vk);
    if (event.modifiers) follow_system(*event.modifiers, state);
    // A Ctrl or Alt key shares its slot with the other side, which the system
    // may hold while this side is up: the generic state above speaks for it.
    if (slot && *slot == event.vk && event.system_holds_key) follow_system(state, *slot, *event.system_holds_key);
    if (!system_holds_win(state)) state.win_masked = false;
    const bool down = is_down(event.message);
    const bool was_down = slot && state.down[*slot];
    const bool system_saw_press = was_down && !state.swallowed_press[*slot];
    if (slot) state.down[*slot] = down;
    const bool blocked = decide(event, state, switches);
    // The system holds a press it saw until it sees the release: swallowing
    // the release would leave the key held (Shift, or Win, which would make
    // every later letter Win+letter).
    const bool release_of_seen_press = !down && system_saw_press;
    const bool swallowed = blocked && !release_of_seen_press;
    // The system saw the press if any of its key-downs (the first or a
    // repeat) passed; that decides whether its release passes and whether
    // the system's key state may clear the key later.
    if (slot) state.swallowed_press[*slot] = down && swallowed && (!was_down || state.swallowed_press[*slot]);
    if (release_of_seen_press && is_win(event.vk) && (switches.kiosk_key_guard || state.win_masked)) {
        // The masking key goes first, or, asked for earlier, may still be on
        // its way: the guard sends the release itself, after it.
        const bool mask = !state.win_masked;
        state.win_masked = true;
        return KeyAnswer{true, mask, true};
    }
    // One masking key per Win press is enough, however often Win repeats.
    const bool mask = swallowed && down && system_holds_win(state) && !state.win_masked;
    if (mask) state.win_masked = true;
    return KeyAnswer{swallowed, mask, false};
}

bool swallow_key(const KeyEvent& event, HookKeyState& state, Switches switches) {
    return answer_key(event, state, switches).swallow;
}

bool system_holds_win(const HookKeyState& state) {
    return (state.down[kVkLeftWin] && !state.swallowed_press[kVkLeftWin]) ||
           (state.down[kVkRightWin] && !state.swallowed_press[kVkRightWin]);
}

}  // namespace orlix::kiosk
