#include "kiosk/key_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace orlix::kiosk {
namespace {

using platform::KeyEvent;
using platform::kWmKeyDown;
using platform::kWmKeyUp;
using platform::kWmSysKeyDown;
using platform::kWmSysKeyUp;

KeyEvent down(std::uint32_t vk, std::uint32_t message = kWmKeyDown) { return KeyEvent{0, message, vk, {}, {}}; }
KeyEvent up(std::uint32_t vk, std::uint32_t message = kWmKeyUp) { return KeyEvent{0, message, vk, {}, {}}; }

// Feeds a sequence of events and collects the swallow decisions.
std::vector<bool> feed(const std::vector<KeyEvent>& events, Switches switches) {
    HookKeyState state;
    std::vector<bool> swallowed;
    for (const auto& e : events) swallowed.push_back(swallow_key(e, state, switches));
    return swallowed;
}

struct RuleCase {
    const char* name;
    Switches switches;
    std::vector<KeyEvent> events;
    std::vector<bool> swallowed;
};

constexpr Switches kWinV{true, false};
constexpr Switches kKiosk{false, true};
constexpr Switches kNone{false, false};

class KeyRules : public testing::TestWithParam<RuleCase> {};

TEST_P(KeyRules, SwallowsWhatTheSwitchesBlock) {
    const auto& c = GetParam();
    EXPECT_EQ(feed(c.events, c.switches), c.swallowed) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyRules,
    testing::Values(
        // Win's release goes again, behind the masking key V's press asked for.
        RuleCase{"winv: Win+V down and up", kWinV,
                 {down(kVkLeftWin), down(kVkV), up(kVkV), up(kVkLeftWin)}, {false, true, true, true}},
        RuleCase{"winv: right Win + period", kWinV,
                 {down(kVkRightWin), down(kVkOemPeriod), up(kVkOemPeriod)}, {false, true, true}},
        RuleCase{"winv: V alone and Win alone pass", kWinV, {down(kVkV), up(kVkV), down(kVkLeftWin), up(kVkLeftWin)},
                 {false, false, false, false}},
        RuleCase{"kiosk: Win alone, down and up", kKiosk, {down(kVkLeftWin), up(kVkLeftWin)}, {true, true}},
        RuleCase{"kiosk: any key while Win is down", kKiosk, {down(kVkRightWin), down('E'), up('E')},
                 {true, true, true}},
        RuleCase{"kiosk: Alt+Tab, Alt+Esc, Alt+F4 as system keys", kKiosk,
                 {down(kVkLeftMenu, kWmSysKeyDown), down(kVkTab, kWmSysKeyDown), up(kVkTab, kWmSysKeyUp),
                  down(kVkEscape, kWmSysKeyDown), down(kVkF4, kWmSysKeyDown), up(kVkLeftMenu, kWmSysKeyUp)},
                 {false, true, true, true, true, false}},
        RuleCase{"kiosk: Ctrl+Esc and Ctrl+Shift+Esc", kKiosk,
                 {down(kVkLeftControl), down(kVkEscape), down(0x10), down(kVkEscape)}, {false, true, false, true}},
        RuleCase{"kiosk: Alt, Ctrl, Tab and Esc alone pass", kKiosk,
                 {down(kVkMenu), up(kVkMenu), down(kVkControl), up(kVkControl), down(kVkTab), down(kVkEscape)},
                 {false, false, false, false, false, false}},
        RuleCase{"kiosk does not block Win+V's V once Win is up", kKiosk, {down(kVkLeftWin), up(kVkLeftWin), down(kVkV)},
                 {true, true, false}},
        RuleCase{"both off: nothing is swallowed", kNone, {down(kVkLeftWin), down(kVkV), down(kVkMenu), down(kVkTab)},
                 {false, false, false, false}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return "case" + std::to_string(info.index); });

TEST(KeyRulesState, NegativeCodePassesAndLeavesTheStateAlone) {
    HookKeyState state;
    EXPECT_FALSE(swallow_key(KeyEvent{-1, kWmKeyDown, kVkLeftWin, {}, {}}, state, kKiosk));
    EXPECT_FALSE(state.down[kVkLeftWin]);
    EXPECT_FALSE(swallow_key(down('A'), state, kKiosk));
}

KeyEvent reported(KeyEvent event, platform::KeyModifiers system) {
    event.modifiers = system;
    return event;
}

// The system's key state has the event's own key down.
KeyEvent key_held_by_system(KeyEvent event) {
    event.system_holds_key = true;
    return event;
}

// The system's key state has the event's own key up.
KeyEvent key_up_for_system(KeyEvent event) {
    event.system_holds_key = false;
    return event;
}

constexpr platform::KeyModifiers kNothingHeld{};

TEST(KeyRulesState, APressTheSystemSawIsLetGoWhenTheSystemReportsItUp) {
    // Win+V blocked only: Win passes, so the system knows it is down. Then the
    // session is locked and the key-up never reaches the hook.
    HookKeyState state;
    EXPECT_FALSE(swallow_key(reported(down(kVkLeftWin), kNothingHeld), state, kWinV));
    EXPECT_TRUE(swallow_key(reported(down(kVkV), {false, false, true, false}), state, kWinV));
    EXPECT_FALSE(swallow_key(reported(down(kVkV), kNothingHeld), state, kWinV));
    EXPECT_FALSE(swallow_key(down(kVkV), state, kWinV));
}

TEST(KeyRulesState, APressTheHookSwallowedStaysDownWhateverTheSystemReports) {
    // The system never sees a swallowed Win press, so its key state reports
    // Win up while the candidate holds it.
    HookKeyState state;
    EXPECT_TRUE(swallow_key(reported(down(kVkLeftWin), kNothingHeld), state, kKiosk));
    EXPECT_TRUE(swallow_key(reported(down('E'), kNothingHeld), state, kKiosk));
    EXPECT_TRUE(swallow_key(reported(up('E'), kNothingHeld), state, kKiosk));
    EXPECT_TRUE(swallow_key(reported(up(kVkLeftWin), kNothingHeld), state, kKiosk));
    EXPECT_FALSE(swallow_key(reported(down('E'), kNothingHeld), state, kKiosk)) << "its own key-up lets it go";

    // Ctrl swallowed while Win is held is Ctrl held all the same.
    EXPECT_TRUE(swallow_key(reported(down(kVkRightWin), kNothingHeld), state, kKiosk));
    EXPECT_TRUE(swallow_key(reported(down(kVkLeftControl), kNothingHeld), state, kKiosk));
    EXPECT_TRUE(swallow_key(reported(up(kVkRightWin), kNothingHeld), state, kKiosk));
    EXPECT_TRUE(swallow_key(reported(down(kVkEscape), kNothingHeld), state, kKiosk)) << "Ctrl+Esc";
}

// One event as the hook sees it: the switches at that moment, the system's
// key state before it, and the expected answer.
struct Step {
    KeyEvent event;
    Switches switches;
    platform::KeyModifiers system;
    bool swallowed;
    bool mask_win = false;
    bool send_again = false;
};

struct SeenPressCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const SeenPressCase& c, std::ostream* out) { *out << c.name; }

class SystemSeenPresses : public testing::TestWithParam<SeenPressCase> {};

constexpr platform::KeyModifiers kLeftWinHeld{false, false, true, false};
constexpr platform::KeyModifiers kCtrlHeld{false, true, false, false};
constexpr platform::KeyModifiers kAltHeld{true, false, false, false};

TEST_P(SystemSeenPresses, ReleaseAlwaysPassesAndSwallowedKeysMaskWin) {
    HookKeyState state;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        const platform::KeyAnswer answer = answer_key(reported(step.event, step.system), state, step.switches);
        EXPECT_EQ(answer.swallow, step.swallowed) << "step " << i;
        EXPECT_EQ(answer.mask_win, step.mask_win) << "step " << i;
        EXPECT_EQ(answer.send_again, step.send_again) << "step " << i;
    }
}

constexpr Switches kBoth{true, true};

INSTANTIATE_TEST_SUITE_P(
    Table, SystemSeenPresses,
    testing::Values(
        // The hook starts while Win is down: only the system's key state
        // knows of the press. Its release goes behind the masking key, which
        // the first swallowed key asked for.
        SeenPressCase{"WinHeldAsKioskModeStarts",
                      {{down('E'), kKiosk, kLeftWinHeld, true, true},
                       {up('E'), kKiosk, kLeftWinHeld, true},
                       {down(kVkLeftWin), kKiosk, kLeftWinHeld, true},  // a repeat
                       {up(kVkLeftWin), kKiosk, kLeftWinHeld, true, false, true},
                       {down('E'), kKiosk, kNothingHeld, false}}},
        SeenPressCase{"WinVBlockMovesToKioskModeWhileWinIsDown",
                      {{down(kVkLeftWin), kWinV, kNothingHeld, false},
                       {down(kVkV), kWinV, kLeftWinHeld, true, true},
                       {up(kVkV), kWinV, kLeftWinHeld, true},
                       {down('E'), kBoth, kLeftWinHeld, true},
                       {up(kVkLeftWin), kBoth, kLeftWinHeld, true, false, true},
                       {down('E'), kBoth, kNothingHeld, false}}},
        SeenPressCase{"CtrlHeldAsWinIsPressedInKioskMode",
                      {{down(kVkLeftControl), kKiosk, kNothingHeld, false},
                       {down(kVkLeftWin), kKiosk, kCtrlHeld, true},
                       {up(kVkLeftControl), kKiosk, kCtrlHeld, false},
                       {up(kVkLeftWin), kKiosk, kNothingHeld, true}}},
        // The other side, swallowed while Win is held, is not down for the
        // system; the first side is, and its release passes.
        SeenPressCase{"OtherCtrlWhileWinIsHeld",
                      {{down(kVkLeftControl), kKiosk, kNothingHeld, false},
                       {down(kVkLeftWin), kKiosk, kCtrlHeld, true},
                       {key_up_for_system(down(kVkRightControl)), kKiosk, kCtrlHeld, true},
                       {key_held_by_system(up(kVkLeftControl)), kKiosk, kCtrlHeld, false},
                       {key_up_for_system(up(kVkRightControl)), kKiosk, kNothingHeld, true},
                       {up(kVkLeftWin), kKiosk, kNothingHeld, true}}},
        SeenPressCase{"OtherAltWhileWinIsHeld",
                      {{down(kVkRightMenu, kWmSysKeyDown), kKiosk, kNothingHeld, false},
                       {down(kVkLeftWin, kWmSysKeyDown), kKiosk, kAltHeld, true},
                       {key_up_for_system(down(kVkLeftMenu, kWmSysKeyDown)), kKiosk, kAltHeld, true},
                       {key_held_by_system(up(kVkRightMenu, kWmSysKeyUp)), kKiosk, kAltHeld, false},
                       {key_up_for_system(up(kVkLeftMenu)), kKiosk, kNothingHeld, true},
                       {up(kVkLeftWin), kKiosk, kNothingHeld, true}}},
        // A Win press the hook swallowed: the system does not hold Win, and
        // no masking key is needed.
        SeenPressCase{"SwallowedWinNeedsNoMask",
                      {{down(kVkLeftWin), kKiosk, kNothingHeld, true},
                       {down('E'), kKiosk, kNothingHeld, true},
                       {down(kVkLeftWin), kKiosk, kNothingHeld, true},  // a repeat
                       {up('E'), kKiosk, kNothingHeld, true},
                       {up(kVkLeftWin), kKiosk, kNothingHeld, true}}},
        SeenPressCase{"WinVBlockSwallowsVBehindAMask",
                      {{down(kVkRightWin), kWinV, kNothingHeld, false},
                       {down(kVkOemPeriod), kWinV, {false, false, false, true}, true, true},
                       {up(kVkOemPeriod), kWinV, {false, false, false, true}, true},
                       {up(kVkRightWin), kWinV, {false, false, false, true}, true, false, true}}},
        // Nothing came between Win's press and its release: the system would
        // read a lone Win tap.
        SeenPressCase{"LoneWinReleaseInKioskModeGoesBehindAMask",
                      {{up(kVkLeftWin), kKiosk, kLeftWinHeld, true, true, true},
                       {down('E'), kKiosk, kNothingHeld, false}}},
        SeenPressCase{"WinTapUnderTheWinVBlockAlonePasses",
                      {{down(kVkLeftWin), kWinV, kNothingHeld, false},
                       {up(kVkLeftWin), kWinV, kLeftWinHeld, false}}},
        SeenPressCase{"WinRepeatsAskForOneMask",
                      {{down(kVkLeftWin), kKiosk, kLeftWinHeld, true, true},
                       {down(kVkLeftWin), kKiosk, kLeftWinHeld, true},
                       {down(kVkLeftWin), kKiosk, kLeftWinHeld, true},
                       {up(kVkLeftWin), kKiosk, kLeftWinHeld, true, false, true}}},
        // Until the guard's own release passes, the system holds Win: a key
        // typed meanwhile is Win+key to it, and asks for no second mask.
        SeenPressCase{"KeyTypedBeforeTheGuardsWinReleasePasses",
                      {{up(kVkLeftWin), kKiosk, kLeftWinHeld, true, true, true},
                       {down('E'), kKiosk, kLeftWinHeld, true},
                       {up('E'), kKiosk, kNothingHeld, false}}},
        SeenPressCase{"ShiftHeldAcrossASwallowedWin",
                      {{down(0xA0), kKiosk, kNothingHeld, false},
                       {down(kVkLeftWin), kKiosk, kNothingHeld, true},
                       {up(0xA0), kKiosk, kNothingHeld, false},
                       {up(kVkLeftWin), kKiosk, kNothingHeld, true}}},
        SeenPressCase{"LetterHeldAcrossASwallowedWin",
                      {{down('Q'), kKiosk, kNothingHeld, false},
                       {down(kVkLeftWin), kKiosk, kNothingHeld, true},
                       {down('Q'), kKiosk, kNothingHeld, true},  // a repeat
                       {up('Q'), kKiosk, kNothingHeld, false},
                       {up(kVkLeftWin), kKiosk, kNothingHeld, true}}},
        SeenPressCase{"VHeldAcrossTheWinVBlock",
                      {{down(kVkV), kWinV, kNothingHeld, false},
                       {down(kVkLeftWin), kWinV, kNothingHeld, false},
                       {down(kVkV), kWinV, kLeftWinHeld, true, true},  // a repeat
                       {up(kVkV), kWinV, kLeftWinHeld, false},
                       {up(kVkLeftWin), kWinV, kLeftWinHeld, true, false, true}}},
        // Only the system's key state knows of the press.
        SeenPressCase{"ShiftHeldAsKioskModeStarts",
                      {{down(kVkLeftWin), kKiosk, kNothingHeld, true},
                       {key_held_by_system(up(0xA0)), kKiosk, kNothingHeld, false},
                       {up(kVkLeftWin), kKiosk, kNothingHeld, true}}},
        // A key-up whose press nobody saw is no release of a seen press.
        SeenPressCase{"ReleaseOfAPressNobodySawIsSwallowedWhileWinIs",
                      {{down(kVkLeftWin), kKiosk, kNothingHeld, true},
                       {up(0xA0), kKiosk, kNothingHeld, true},
                       {up(kVkLeftWin), kKiosk, kNothingHeld, true}}}),
    [](const testing::TestParamInfo<SeenPressCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlix::kiosk
