// The keyboard guard through SendInput and a real WH_KEYBOARD_LL hook: what
// reaches the focused window is what the guard let through.
//
// Where Wine differs from Windows:
// - Wine never sets LLKHF_ALTDOWN in a hook's event (Windows does); the guard
//   reads Alt from the key state as it does the other modifiers, so the Alt
//   cases hold on both.
// - Wine caches the key state a thread reads for up to 50 ms, so a key that
//   passed the hook shows as down only that long after it; Windows updates it
//   before the next event reaches the hook. The keys are sent one by one,
//   as a person types them, with a pause longer than that between them.
// - Under Wine SendInput returns once the low-level hooks have answered the
//   keys it sent; Windows queues them to its input thread. A hook procedure
//   that sends keys waits under Wine for the other programs' hooks.
// The window receives the generic VK_CONTROL and VK_MENU for either Ctrl or
// Alt key, on Windows as under Wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "kiosk/keyboard_guard.h"
#include "platform/windows/windows_platform.h"

namespace orlix::kiosk {
namespace {

struct Key {
    WORD vk;
    bool down;
    bool operator==(const Key&) const = default;
};

void PrintTo(const Key& key, std::ostream* out) { *out << std::hex << "0x" << key.vk << (key.down ? " down" : " up"); }

Key down(WORD vk) { return {vk, true}; }
Key up(WORD vk) { return {vk, false}; }

// Sent after each sequence; it never meets a rule, so once the guard has
// answered it, every event before it has been through the hook. While the
// guard holds Win it swallows every key, the marker too.
constexpr WORD kMarker = VK_F24;

// The unassigned key the guard sends once it swallows a key while the system
// holds Win, and ahead of the release of such a Win press.
constexpr WORD kMaskKey = 0xE8;
const std::vector<Key> kMask{Key{kMaskKey, true}, Key{kMaskKey, false}};

std::vector<Key> operator+(std::vector<Key> first, const std::vector<Key>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Right Ctrl and right Alt are extended keys, as a keyboard sends them:
// without the flag Wine's key state holds the left key for either side.
bool extended(WORD vk) { return vk == VK_RCONTROL || vk == VK_RMENU; }

// Between two keys: longer than the 50 ms for which Wine caches key states.
constexpr DWORD kKeyPause = 80;

std::vector<Key>* window_keys = nullptr;

// The guard's filter, wrapped so that the test learns when the guard has
// answered the marker's release, and how.
std::atomic<platform::KeyFilter> guard_filter{nullptr};
std::atomic<int> markers_answered{0};
std::atomic<bool> last_marker_swallowed{false};

platform::KeyAnswer answer_and_note_the_marker(const platform::KeyEvent& event) {
    const platform::KeyAnswer answer = guard_filter.load()(event);
    if (event.vk == kMarker && (event.message == WM_KEYUP || event.message == WM_SYSKEYUP)) {
        last_marker_swallowed = answer.swallow;
        ++markers_answered;
    }
    return answer;
}

// The Windows hook, running the wrapped filter.
class MarkerNotingHook final : public platform::KeyboardHookBackend {
public:
    Result<std::uint32_t> install_on_this_thread(platform::KeyFilter filter,
                                                 platform::DesktopSwitchHandler on_desktop_switch,
                                                 const platform::HookWarning& warn) override {
        guard_filter = filter;
        return hook_.install_on_this_thread(&answer_and_note_the_marker, on_desktop_switch, warn);
    }
    void run_message_loop() override { hook_.run_message_loop(); }
    void remove_from_this_thread() override { hook_.remove_from_this_thread(); }
    Status post_quit(std::uint32_t thread_id) override { return hook_.post_quit(thread_id); }

private:
    platform::windows::WindowsKeyboardHook hook_;
};

LRESULT CALLBACK recording_wnd_proc(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    if (window_keys && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN))
        window_keys->push_back(down(static_cast<WORD>(w_param)));
    if (window_keys && (message == WM_KEYUP || message == WM_SYSKEYUP))
        window_keys->push_back(up(static_cast<WORD>(w_param)));
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR) return 0;  // no menu loop
    return DefWindowProcW(window, message, w_param, l_param);
}

class KeyboardGuardUnderWindows : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = recording_wnd_proc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"OrlixKeyRecorder";
        RegisterClassW(&window_class);
        window_ = CreateWindowExW(0, L"OrlixKeyRecorder", L"exam", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        SetForegroundWindow(window_);
        SetFocus(window_);
        window_keys = &received_;
        pump_until_marker();  // the window has the keyboard
        received_.clear();
    }

    void TearDown() override {
        BLOCK_WINV_FLAG = false;
        KIOSK_KEY_GUARD_FLAG = false;
        stop_and_wait();
        window_keys = nullptr;
        DestroyWindow(window_);
    }

    void start(bool block_winv, bool kiosk) {
        BLOCK_WINV_FLAG = block_winv;
        KIOSK_KEY_GUARD_FLAG = kiosk;
        ASSERT_TRUE(guard_.start_keyboard_hook().ok());
    }

    // Stops the guard thread and waits until it has removed its hook.
    void stop_and_wait() {
        const auto thread_id = guard_.hook_thread();
        ASSERT_TRUE(guard_.stop_keyboard_hook().ok());
        if (!thread_id) return;
        if (const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, *thread_id)) {
            WaitForSingleObject(thread, 30'000);
            CloseHandle(thread);
        }
    }

    static void send(const std::vector<Key>& keys, ULONG_PTR mark = 0) {
        for (const Key& key : keys) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key.vk;
            input.ki.dwFlags = (key.down ? 0 : KEYEVENTF_KEYUP) | (extended(key.vk) ? KEYEVENTF_EXTENDEDKEY : 0);
            input.ki.dwExtraInfo = mark;
            ASSERT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u);
            Sleep(kKeyPause);
        }
    }

    // What the window received of the keys, up to the marker.
    std::vector<Key> type(const std::vector<Key>& keys) {
        received_.clear();
        send(keys);
        pump_until_marker();
        return received_;
    }

    void pump_messages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Pumps the window's messages until the condition holds.
    template <class Condition>
    bool pump_until(Condition condition) {
        const DWORD until = GetTickCount() + 30'000;  // only a broken guard gets near it
        for (pump_messages(); !condition() && GetTickCount() < until; pump_messages())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        // The keys that passed before the condition came true are queued.
        pump_messages();
        return condition();
    }

    // Sends the marker and waits until it reaches the window, or the guard
    // has swallowed it; the marker's keys are then taken out.
    void pump_until_marker() {
        const int answered_before = markers_answered;
        send({down(kMarker), up(kMarker)});
        const bool answered = pump_until([&] {
            return std::count(received_.begin(), received_.end(), up(kMarker)) != 0 ||
                   (markers_answered > answered_before && last_marker_swallowed);
        });
        std::erase_if(received_, [](const Key& key) { return key.vk == kMarker; });
        if (answered) return;
        wchar_t title[64] = L"";
        GetWindowTextW(GetForegroundWindow(), title, 64);
        FAIL() << "the marker key never reached the window; it received " << ::testing::PrintToString(received_)
               << "; the foreground window is " << (GetForegroundWindow() == window_ ? "ours" : "another")
               << " titled " << ::testing::PrintToString(std::wstring(title));
    }

    MarkerNotingHook hook_;
    KeyboardGuard guard_{hook_};
    HWND window_ = nullptr;
    std::vector<Key> received_;
};

struct GuardCase {
    const char* name;
    bool block_winv;
    bool kiosk;
    std::vector<Key> typed;
    std::vector<Key> reaching_the_window;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class GuardedKeys : public KeyboardGuardUnderWindows, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardedKeys, ReachTheWindowOnlyWhenTheGuardLetsThemThrough) {
    start(GetParam().block_winv, GetParam().kiosk);
    EXPECT_EQ(type(GetParam().typed), GetParam().reaching_the_window);
    // Nothing is left held: a plain key passes afterwards.
    EXPECT_EQ(type({down('A'), up('A')}), (std::vector<Key>{down('A'), up('A')}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuardedKeys,
    ::testing::Values(
        GuardCase{"KioskWinE", false, true, {down(VK_LWIN), down('E'), up('E'), up(VK_LWIN)}, {}},
        GuardCase{"KioskKeysWhileRightWinIsHeld",
                  false,
                  true,
                  {down(VK_RWIN), down('D'), up('D'), down(VK_TAB), up(VK_TAB), down('L'), up('L'), up(VK_RWIN)},
                  {}},
        GuardCase{"KioskWinV", false, true, {down(VK_LWIN), down('V'), up('V'), up(VK_LWIN)}, {}},
        GuardCase{"KioskCtrlEsc",
                  false,
                  true,
                  {down(VK_LCONTROL), down(VK_ESCAPE), up(VK_ESCAPE), up(VK_LCONTROL)},
                  {down(VK_CONTROL), up(VK_CONTROL)}},
        GuardCase{"KioskAltTab",
                  false,
                  true,
                  {down(VK_LMENU), down(VK_TAB), up(VK_TAB), up(VK_LMENU)},
                  {down(VK_MENU), up(VK_MENU)}},
        GuardCase{"KioskLetsPlainKeysThrough",
                  false,
                  true,
                  {down(VK_TAB), up(VK_TAB), down(VK_ESCAPE), up(VK_ESCAPE), down('E'), up('E')},
                  {down(VK_TAB), up(VK_TAB), down(VK_ESCAPE), up(VK_ESCAPE), down('E'), up('E')}},
        // Win passes, so the system holds it: a swallowed press gets the
        // masking key (one for the whole Win press), or Win's release would
        // open Start.
        GuardCase{"WinVBlockKeepsWinButNotV",
                  true,
                  false,
                  {down(VK_LWIN), down('V'), up('V'), down(VK_OEM_PERIOD), up(VK_OEM_PERIOD), up(VK_LWIN)},
                  std::vector<Key>{down(VK_LWIN)} + kMask + std::vector<Key>{up(VK_LWIN)}},
        GuardCase{"WinVBlockLetsVAloneThrough", true, false, {down('V'), up('V')}, {down('V'), up('V')}}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// Kiosk mode starts while Win is down and the system holds it: its release
// passes, and the keys swallowed meanwhile go behind the masking key.
struct HeldWinCase {
    const char* name;
    bool block_winv_before;  // else no guard runs as Win is pressed
    std::vector<Key> typed_before_the_release;
};

void PrintTo(const HeldWinCase& c, std::ostream* out) { *out << c.name; }

class KioskModeStartsWhileWinIsDown : public KeyboardGuardUnderWindows,
                                      public ::testing::WithParamInterface<HeldWinCase> {};

TEST_P(KioskModeStartsWhileWinIsDown, LetsTheSystemSeeWinsRelease) {
    if (GetParam().block_winv_before) start(true, false);
    ASSERT_EQ(type({down(VK_LWIN)}), (std::vector<Key>{down(VK_LWIN)}));
    start(GetParam().block_winv_before, true);
    EXPECT_EQ(type(GetParam().typed_before_the_release + std::vector<Key>{up(VK_LWIN)}),
              kMask + std::vector<Key>{up(VK_LWIN)});
    EXPECT_EQ(type({down('A'), up('A')}), (std::vector<Key>{down('A'), up('A')}));
}

INSTANTIATE_TEST_SUITE_P(Table, KioskModeStartsWhileWinIsDown,
                         ::testing::Values(HeldWinCase{"NoGuardBefore", false, {down('E'), up('E')}},
                                           HeldWinCase{"WinVBlockBefore", true, {down('E'), up('E')}},
                                           // Nothing else pressed: the system would read a lone Win tap.
                                           HeldWinCase{"LoneRelease", false, {}},
                                           HeldWinCase{"LoneReleaseAfterWinVBlock", true, {}},
                                           // Each repeat is swallowed; one mask is enough.
                                           HeldWinCase{"WinRepeats", false,
                                                       {down(VK_LWIN), down(VK_LWIN), down(VK_LWIN)}}),
                         [](const ::testing::TestParamInfo<HeldWinCase>& info) {
                             return std::string(info.param.name);
                         });

// A key pressed before a Win press the guard swallows (or, under the Win+V
// block, before Win+V) is released while Win is held: the system saw the
// press, so it must see the release, or it holds the key down for good.
struct HeldKeyCase {
    const char* name;
    bool block_winv;
    bool kiosk;
    WORD held;         // as typed
    WORD window_sees;  // the window receives the generic key for either side
    std::vector<Key> reaching_the_window;
    bool held_as_the_guard_starts = false;  // else pressed once it runs
};

void PrintTo(const HeldKeyCase& c, std::ostream* out) { *out << c.name; }

class KeysHeldAcrossASwallowedWin : public KeyboardGuardUnderWindows,
                                    public ::testing::WithParamInterface<HeldKeyCase> {};

TEST_P(KeysHeldAcrossASwallowedWin, AreReleasedForTheSystemToo) {
    const HeldKeyCase& c = GetParam();
    std::vector<Key> reached;
    if (c.held_as_the_guard_starts) reached = type({down(c.held)});
    start(c.block_winv, c.kiosk);
    if (!c.held_as_the_guard_starts) reached = type({down(c.held)});
    reached = reached + type({down(VK_LWIN), up(c.held), up(VK_LWIN)});
    EXPECT_EQ(reached, c.reaching_the_window);
    EXPECT_EQ(GetKeyState(c.window_sees) & 0x8000, 0) << "the system still holds the key";
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeysHeldAcrossASwallowedWin,
    ::testing::Values(
        HeldKeyCase{"Shift", false, true, VK_LSHIFT, VK_SHIFT, {down(VK_SHIFT), up(VK_SHIFT)}},
        HeldKeyCase{"Letter", false, true, 'Q', 'Q', {down('Q'), up('Q')}},
        HeldKeyCase{"Ctrl", false, true, VK_LCONTROL, VK_CONTROL, {down(VK_CONTROL), up(VK_CONTROL)}},
        HeldKeyCase{"Alt", false, true, VK_LMENU, VK_MENU, {down(VK_MENU), up(VK_MENU)}},
        // Win passes under the Win+V block alone; V's repeat is Win+V.
        HeldKeyCase{"VAcrossTheWinVBlock", true, false, 'V', 'V',
                    {down('V'), down(VK_LWIN), up('V'), up(VK_LWIN)}},
        // Only the system's key state knows of the press.
        HeldKeyCase{"ShiftHeldAsKioskModeStarts", false, true, VK_LSHIFT, VK_SHIFT, {down(VK_SHIFT), up(VK_SHIFT)},
                    true},
        HeldKeyCase{"LetterHeldAsKioskModeStarts", false, true, 'Q', 'Q', {down('Q'), up('Q')}, true}),
    [](const ::testing::TestParamInfo<HeldKeyCase>& info) { return std::string(info.param.name); });

// A modifier held as Win is pressed, and its other side pressed while the
// guard swallows every key: the system holds the first side alone, so the
// first side's release must pass and the other side's must not.
struct OtherSideCase {
    const char* name;
    WORD first, second;  // as typed
    WORD window_sees;    // the window receives the generic key for either side
};

void PrintTo(const OtherSideCase& c, std::ostream* out) { *out << c.name; }

class OtherSideWhileWinIsHeld : public KeyboardGuardUnderWindows,
                                public ::testing::WithParamInterface<OtherSideCase> {};

TEST_P(OtherSideWhileWinIsHeld, LeavesNoSideHeld) {
    const OtherSideCase& c = GetParam();
    start(false, true);
    EXPECT_EQ(type({down(c.first), down(VK_LWIN), down(c.second), up(c.first), up(c.second), up(VK_LWIN)}),
              (std::vector<Key>{down(c.window_sees), up(c.window_sees)}));
    EXPECT_EQ(GetKeyState(c.window_sees) & 0x8000, 0) << "the window's key state still holds the key";
    EXPECT_EQ(GetAsyncKeyState(c.first) & 0x8000, 0) << "the system still holds the first side";
    EXPECT_EQ(GetAsyncKeyState(c.second) & 0x8000, 0) << "the system holds the other side";
    // The desktop's key state outlives this test: a side a failing guard
    // left held is let go with no guard running.
    KIOSK_KEY_GUARD_FLAG = false;
    stop_and_wait();
    for (const WORD side : {c.first, c.second})
        if (GetAsyncKeyState(side) & 0x8000) send({up(side)});
}

INSTANTIATE_TEST_SUITE_P(
    Table, OtherSideWhileWinIsHeld,
    ::testing::Values(OtherSideCase{"LeftThenRightCtrl", VK_LCONTROL, VK_RCONTROL, VK_CONTROL},
                      OtherSideCase{"RightThenLeftCtrl", VK_RCONTROL, VK_LCONTROL, VK_CONTROL},
                      OtherSideCase{"LeftThenRightAlt", VK_LMENU, VK_RMENU, VK_MENU},
                      OtherSideCase{"RightThenLeftAlt", VK_RMENU, VK_LMENU, VK_MENU}),
    [](const ::testing::TestParamInfo<OtherSideCase>& info) { return std::string(info.param.name); });

// Another program sends keys with whatever mark it likes; only the keys the
// guard sent itself pass as its own. The value is the mark every key of the
// guard once carried.
TEST_F(KeyboardGuardUnderWindows, KeysAnotherProgramMarksAsTheGuardsAreFiltered) {
    start(false, true);
    received_.clear();
    send({down(VK_LWIN), down('R'), up('R'), up(VK_LWIN)}, 0x4F524C58);
    pump_until_marker();
    EXPECT_EQ(received_, std::vector<Key>{}) << "Win+R opens the Run dialog";
    EXPECT_EQ(type({down('A'), up('A')}), (std::vector<Key>{down('A'), up('A')}));
}

// A hook of another program, behind the guard's, that holds the first
// masking key it sees for longer than the system waits for a hook.
std::atomic<bool> mask_held_once{false};

LRESULT CALLBACK mask_holding_hook(int n_code, WPARAM w_param, LPARAM l_param) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l_param);
    if (n_code >= 0 && key->vkCode == kMaskKey && !(key->flags & LLKHF_UP) && !mask_held_once.exchange(true))
        Sleep(3000);
    return CallNextHookEx(nullptr, n_code, w_param, l_param);
}

struct MaskHoldingHookThread {
    static DWORD WINAPI run(void* ready) {
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        const HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, mask_holding_hook, nullptr, 0);
        SetEvent(static_cast<HANDLE>(ready));
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        if (hook) UnhookWindowsHookEx(hook);
        return hook ? 0 : 1;
    }
    MaskHoldingHookThread() {
        mask_held_once = false;
        const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, run, ready, 0, &id);
        WaitForSingleObject(ready, 30'000);
        CloseHandle(ready);
    }
    ~MaskHoldingHookThread() {
        PostThreadMessageW(id, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, 30'000);
        CloseHandle(thread);
    }
    HANDLE thread = nullptr;
    DWORD id = 0;
};

// The guard's answer must not wait for its own keys to pass the other
// programs' hooks: the system passes a key whose hook answers too late, and
// the swallowed V would reach the window.
TEST_F(KeyboardGuardUnderWindows, AnotherHookHoldingTheMaskDoesNotLetASwallowedKeyThrough) {
    const MaskHoldingHookThread behind_the_guard;  // installed first, so called after the guard
    start(true, false);
    received_.clear();
    send({down(VK_LWIN), down('V'), up('V'), up(VK_LWIN)});
    pump_until_marker();
    // The guard's own keys come once the other hook lets them go, maybe after
    // the marker.
    EXPECT_TRUE(pump_until([&] { return std::count(received_.begin(), received_.end(), up(VK_LWIN)) != 0; }));
    std::erase_if(received_, [](const Key& key) { return key.vk == kMarker; });
    EXPECT_EQ(received_, std::vector<Key>{down(VK_LWIN)} + kMask + std::vector<Key>{up(VK_LWIN)});
}

TEST_F(KeyboardGuardUnderWindows, AGuardStoppedWhileWinIsDownLeavesNoKeyBlocked) {
    start(false, true);
    // No key passes while Win is down.
    ASSERT_EQ(type({down(VK_LWIN)}), std::vector<Key>{});

    KIOSK_KEY_GUARD_FLAG = false;
    stop_and_wait();
    // The Win key is let go while no guard runs; the next guard never sees it.
    EXPECT_EQ(type({up(VK_LWIN)}), (std::vector<Key>{up(VK_LWIN)}));
    start(false, true);
    EXPECT_EQ(type({down('E'), up('E')}), (std::vector<Key>{down('E'), up('E')}));
}

DWORD WINAPI announce_desktop_switch(void* window) {
    NotifyWinEvent(EVENT_SYSTEM_DESKTOPSWITCH, static_cast<HWND>(window), OBJID_WINDOW, CHILDID_SELF);
    return 0;
}

// Win+L or Ctrl+Alt+Del while the guard holds a Win press it swallowed: the
// key-up is typed on the other desktop and never reaches the hook. Wine
// switches no desktops, so the test sends the switch's event itself.
TEST_F(KeyboardGuardUnderWindows, ADesktopSwitchLetsGoOfTheWinKeyTheGuardHeld) {
    start(false, true);
    ASSERT_EQ(type({down(VK_LWIN)}), std::vector<Key>{});
    // The event reaches the guard in its own time, and under Wine a thread
    // that heard of the hooks before the guard's event hook came may skip it
    // (this one, which no key reaches while Win is held): a new thread sends
    // it each time. Until the guard hears it a key is swallowed.
    std::vector<Key> received;
    for (DWORD until = GetTickCount() + 30'000; received.empty() && GetTickCount() < until;) {
        if (const HANDLE announcer = CreateThread(nullptr, 0, announce_desktop_switch, window_, 0, nullptr)) {
            WaitForSingleObject(announcer, 30'000);
            CloseHandle(announcer);
        }
        received = type({down('E'), up('E')});
    }
    EXPECT_EQ(received, (std::vector<Key>{down('E'), up('E')}));
}

TEST_F(KeyboardGuardUnderWindows, TheGuardThreadRunsAtTimeCriticalPriority) {
    start(false, true);
    const auto thread_id = guard_.hook_thread();
    ASSERT_TRUE(thread_id.has_value());
    const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, *thread_id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);
    CloseHandle(thread);
}

// A hook of the test's own, installed after the guard's, so that the system
// calls it first: it hands each key down the chain and counts the keys.
int keys_answered = 0;

LRESULT CALLBACK counting_hook(int n_code, WPARAM w_param, LPARAM l_param) {
    if (n_code >= 0) ++keys_answered;
    return CallNextHookEx(nullptr, n_code, w_param, l_param);
}

// Windows removes a hook that answered too late without telling its thread;
// Wine never does, so what is checked is that the guard installs its hook
// anew: a hook installed after it is in front of it only until then.
TEST_F(KeyboardGuardUnderWindows, TheGuardInstallsItsHookAnew) {
    start(false, true);
    const HHOOK counting = SetWindowsHookExW(WH_KEYBOARD_LL, counting_hook, nullptr, 0);
    ASSERT_NE(counting, nullptr);
    // Win is swallowed by the guard, the marker is not: once the guard's hook
    // is in front again, the test's hook sees only the marker.
    int seen_of_last_round = 0;
    for (DWORD until = GetTickCount() + 30'000; GetTickCount() < until;) {
        keys_answered = 0;
        EXPECT_EQ(type({down(VK_LWIN), up(VK_LWIN)}), std::vector<Key>{});
        seen_of_last_round = keys_answered;
        if (seen_of_last_round == 2) break;
    }
    UnhookWindowsHookEx(counting);
    EXPECT_EQ(seen_of_last_round, 2) << "the test's hook stayed in front of the guard's";
}

}  // namespace
}  // namespace orlix::kiosk
