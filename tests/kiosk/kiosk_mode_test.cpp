/*
 * Tests enter_kiosk_mode, exit_kiosk_mode, force_focus and set_content_protection against
 * RecordingWindow. RecordingWindow logs each window call as a short name and fails any name listed
 * in failing, using the mapped text. KioskModeTest adds GuardTest's backend and guard and passes a
 * pause function that logs instead of sleeping, so pauses appear in the call order. Each test
 * compares the full call sequence, the kiosk switch, and whether the guard holds a hook thread.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_hook_backend.h"
#include "kiosk/keyboard_guard.h"
#include "kiosk/kiosk_window.h"

namespace orlix::kiosk {
namespace {

// Records every window operation; an operation named in `failing` fails.
class RecordingWindow : public KioskWindow {
public:
    // Names carry their arguments, such as "position 0,0", so the checks cover the values passed
    // as well as the order.
    std::vector<std::string> calls;
    // Keyed by the recorded name, such as "not-on-top"; the value becomes the returned error text.
    std::map<std::string, std::string> failing;
    // A 1920x1080 area at the origin; enter moves and sizes the window to it, and reset makes
    // current_monitor report none.
    std::optional<MonitorArea> monitor = MonitorArea{0, 0, 1920, 1080};

    Status op(const std::string& name) {
        calls.push_back(name);
        // The call is recorded before it fails, so a failing step still appears in calls.
        if (auto it = failing.find(name); it != failing.end()) return Error{it->second};
        return ok_status();
    }
    Status set_focus() override { return op("focus"); }
    Status set_content_protected(bool on) override { return op(on ? "protect" : "unprotect"); }
    Status set_decorations(bool on) override { return op(on ? "decorations" : "no-decorations"); }
    Status set_always_on_top(bool on) override { return op(on ? "on-top" : "not-on-top"); }
    Status set_resizable(bool on) override { return op(on ? "resizable" : "not-resizable"); }
    // Never fails; only the optional inside can be empty.
    Result<std::optional<MonitorArea>> current_monitor() override {
        calls.push_back("monitor");
        return monitor;
    }
    Status set_physical_position(int x, int y) override {
        return op("position " + std::to_string(x) + "," + std::to_string(y));
    }
    Status set_physical_size(int w, int h) override {
        return op("physical-size " + std::to_string(w) + "x" + std::to_string(h));
    }
    Status set_logical_size(int w, int h) override {
        return op("logical-size " + std::to_string(w) + "x" + std::to_string(h));
    }
    Status center() override { return op("center"); }
    // These three return nothing, so failing cannot make them fail.
    void set_display_affinity(std::uint32_t a) override { calls.push_back("affinity " + std::to_string(a)); }
    void fit_main_webview() override { calls.push_back("fit"); }
    void bring_to_foreground() override { calls.push_back("foreground"); }
};

class KioskModeTest : public GuardTest {
protected:
    Status enter() {
        return enter_kiosk_mode(window, guard, [this](std::chrono::milliseconds ms) {
            // Records the requested length in milliseconds; enter asks for 300.
            window.calls.push_back("pause " + std::to_string(ms.count()));
        });
    }
    RecordingWindow window;
};

TEST_F(KioskModeTest, EnterRunsItsStepsInOrderAndStartsTheGuard) {
    ASSERT_TRUE(enter());
    // Focus comes twice, at the start and again after the pause, and the affinity call comes last.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"focus", "protect", "no-decorations", "on-top", "not-resizable",
                                                      "monitor", "position 0,0", "physical-size 1920x1080",
                                                      "pause 300", "focus", "affinity 17"}));
    EXPECT_TRUE(KIOSK_KEY_GUARD_FLAG);
    EXPECT_TRUE(guard.hook_thread().has_value());
}

TEST_F(KioskModeTest, FirstFocusFailureEndsEnterAndChangesNothingElse) {
    window.failing["focus"] = "window not focusable";
    auto status = enter();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "window not focusable");
    // A failing first step returns its text at once, leaving the switch off and no hook thread.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"focus"}));
    EXPECT_FALSE(KIOSK_KEY_GUARD_FLAG);
    EXPECT_FALSE(guard.hook_thread().has_value());
}

TEST_F(KioskModeTest, WithoutAMonitorEnterStillPausesFocusesAndGuards) {
    window.monitor.reset();
    ASSERT_TRUE(enter());
    // With no area, position and size are skipped and the remaining steps run unchanged.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"focus", "protect", "no-decorations", "on-top", "not-resizable",
                                                      "monitor", "pause 300", "focus", "affinity 17"}));
    EXPECT_TRUE(guard.hook_thread().has_value());
}

TEST_F(KioskModeTest, GuardInstallFailureIsOnlyLogged) {
    backend.install = FakeHookBackend::Install::Fails;
    testing::internal::CaptureStderr();
    // A failed guard install does not fail enter; it is logged with the "[kiosk] failed to install
    // key guard: " prefix.
    EXPECT_TRUE(enter());
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[kiosk] failed to install key guard: SetWindowsHookExW failed: Access is denied.\n"),
              std::string::npos);
    // The switch stays on even though no hook thread runs.
    EXPECT_TRUE(KIOSK_KEY_GUARD_FLAG);
}

TEST_F(KioskModeTest, ExitRestoresTheWindowAndEndsTheGuard) {
    ASSERT_TRUE(enter());
    window.calls.clear();
    ASSERT_TRUE(exit_kiosk_mode(window, guard));
    // Exit restores a 640x720 logical size and centres the window.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"not-on-top", "fit", "resizable", "decorations", "unprotect",
                                                      "logical-size 640x720", "center"}));
    EXPECT_FALSE(KIOSK_KEY_GUARD_FLAG);
    EXPECT_FALSE(guard.hook_thread().has_value());
}

TEST_F(KioskModeTest, ExitTurnsTheGuardOffEvenWhenAWindowStepFails) {
    ASSERT_TRUE(enter());
    window.calls.clear();
    window.failing["not-on-top"] = "first";
    window.failing["decorations"] = "second";
    auto status = exit_kiosk_mode(window, guard);
    ASSERT_FALSE(status.ok());
    // The first failure's text is returned; the later "decorations" failure does not replace it.
    EXPECT_EQ(status.error(), "first");
    EXPECT_FALSE(KIOSK_KEY_GUARD_FLAG);
    EXPECT_FALSE(guard.hook_thread().has_value());
    EXPECT_EQ(window.calls.back(), "center");  // the later steps still ran
}

TEST_F(KioskModeTest, ExitWhileWinVIsBlockedKeepsTheHook) {
    BLOCK_WINV_FLAG = true;
    // The hook already runs for Win+V, so enter's start reuses it, and exit's stop keeps it
    // because BLOCK_WINV_FLAG stays on.
    ASSERT_TRUE(guard.start_keyboard_hook());
    ASSERT_TRUE(enter());
    ASSERT_TRUE(exit_kiosk_mode(window, guard));
    EXPECT_TRUE(guard.hook_thread().has_value());
    // No second install happened at any point.
    EXPECT_EQ(backend.installs, 1);
}

TEST_F(KioskModeTest, ForceFocusAndContentProtection) {
    ASSERT_TRUE(force_focus(window));
    ASSERT_TRUE(set_content_protection(window, false));
    // force_focus brings the window forward before focusing; protection off records "unprotect".
    EXPECT_EQ(window.calls, (std::vector<std::string>{"foreground", "focus", "unprotect"}));
    window.failing["focus"] = "no focus";
    // force_focus returns the focus step's error text.
    EXPECT_EQ(force_focus(window).error(), "no focus");
}

}  // namespace
}  // namespace orlix::kiosk
