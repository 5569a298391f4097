/*
 * Tests KeyboardGuard on FakeHookBackend through GuardTest. Repeated starts keep one hook thread,
 * stop keeps it while either switch is on, and a failed quit keeps it on record. The tests also
 * check the exact error and stderr texts for install failure, thread death and setup warnings.
 * Others check that keyboard_hook_proc answers by the switches now set and forgets held keys after
 * a desktop switch.
 */
#include "kiosk/keyboard_guard.h"

#include <gtest/gtest.h>

#include "fake_hook_backend.h"

namespace orlix::kiosk {
namespace {

using KeyboardGuardTest = GuardTest;

TEST_F(KeyboardGuardTest, BlockTwiceStartsOneThreadAndStopEndsIt) {
    BLOCK_WINV_FLAG = true;
    ASSERT_TRUE(guard.start_keyboard_hook());
    // With a thread on record the second start installs nothing, so installs stays 1.
    ASSERT_TRUE(guard.start_keyboard_hook());
    EXPECT_EQ(backend.installs, 1);
    EXPECT_TRUE(guard.hook_thread().has_value());
    // Cleared before stopping, since a stop with a switch still on keeps the hook.
    BLOCK_WINV_FLAG = false;
    ASSERT_TRUE(guard.stop_keyboard_hook());
    EXPECT_FALSE(guard.hook_thread().has_value());
    // The thread removes itself only after its quit is posted; waiting here proves it left its
    // loop.
    backend.wait_until_running(0);
}

TEST_F(KeyboardGuardTest, StopWithoutThreadSucceeds) { EXPECT_TRUE(guard.stop_keyboard_hook()); }

TEST_F(KeyboardGuardTest, StopKeepsTheHookWhileTheOtherSwitchIsOn) {
    BLOCK_WINV_FLAG = true;
    KIOSK_KEY_GUARD_FLAG = true;
    ASSERT_TRUE(guard.start_keyboard_hook());
    KIOSK_KEY_GUARD_FLAG = false;  // exit kiosk mode while Win+V stays blocked
    // Stop reports success yet keeps the thread, because BLOCK_WINV_FLAG is still on.
    ASSERT_TRUE(guard.stop_keyboard_hook());
    EXPECT_TRUE(guard.hook_thread().has_value());
    EXPECT_EQ(backend.running(), 1u);
    // Only the Win+V rules apply now: Alt+Tab passes, Win+V does not.
    constexpr platform::KeyModifiers alt_held{true, false, false, false};
    constexpr platform::KeyModifiers win_held{false, false, true, false};
    constexpr platform::KeyModifiers none_held{};
    // The fourth field is the system's modifier state before the event; of these five only the
    // last, sent with win_held, is swallowed.
    EXPECT_FALSE(keyboard_hook_proc(platform::KeyEvent{0, platform::kWmSysKeyDown, 0xA4, none_held, {}}).swallow);
    EXPECT_FALSE(keyboard_hook_proc(platform::KeyEvent{0, platform::kWmSysKeyDown, 0x09, alt_held, {}}).swallow);
    EXPECT_FALSE(keyboard_hook_proc(platform::KeyEvent{0, platform::kWmSysKeyUp, 0xA4, alt_held, {}}).swallow);
    EXPECT_FALSE(keyboard_hook_proc(platform::KeyEvent{0, platform::kWmKeyDown, 0x5B, none_held, {}}).swallow);
    EXPECT_TRUE(keyboard_hook_proc(platform::KeyEvent{0, platform::kWmKeyDown, 0x56, win_held, {}}).swallow);
}

TEST_F(KeyboardGuardTest, ADesktopSwitchLetsGoOfTheKeysTheGuardHeld) {
    KIOSK_KEY_GUARD_FLAG = true;
    ASSERT_TRUE(guard.start_keyboard_hook());
    // The install stored the handler, so the test can call it the way a desktop switch would.
    ASSERT_NE(backend.desktop_switch_handler.load(), nullptr);
    // Win+L: the guard swallows Win, and Win's key-up is typed on the lock
    // screen's desktop, out of the hook's sight.
    constexpr platform::KeyModifiers none_held{};
    EXPECT_TRUE(keyboard_hook_proc(platform::KeyEvent{0, platform::kWmKeyDown, 0x5B, none_held, {}}).swallow);
    EXPECT_TRUE(keyboard_hook_proc(platform::KeyEvent{0, platform::kWmKeyDown, 'L', none_held, {}}).swallow);
    backend.desktop_switch_handler.load()();  // the lock screen
    backend.desktop_switch_handler.load()();  // back after the unlock
    EXPECT_FALSE(keyboard_hook_proc(platform::KeyEvent{0, platform::kWmKeyDown, 'E', none_held, {}}).swallow);
}

TEST_F(KeyboardGuardTest, InstallFailureIsReportedAndNothingRecorded) {
    backend.install = FakeHookBackend::Install::Fails;
    testing::internal::CaptureStderr();
    // Standard error is captured around the start alone.
    auto started = guard.start_keyboard_hook();
    const auto log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(started.ok());
    // The backend's text gets the "SetWindowsHookExW failed: " prefix, and the log adds
    // "[kbd-hook] " and a newline.
    EXPECT_EQ(started.error(), "SetWindowsHookExW failed: Access is denied.");
    EXPECT_EQ(log, "[kbd-hook] SetWindowsHookExW failed: Access is denied.\n");
    // Nothing is recorded, so the next start tries a fresh install.
    EXPECT_FALSE(guard.hook_thread().has_value());
}

TEST_F(KeyboardGuardTest, ThreadThatDiesBeforeReportingClosesTheChannel) {
    backend.install = FakeHookBackend::Install::Dies;
    auto started = guard.start_keyboard_hook();
    ASSERT_FALSE(started.ok());
    // The backend threw inside the install, so the thread never replied and the guard reports the
    // closed channel.
    EXPECT_EQ(started.error(), "hook thread died before install: receiving on a closed channel");
    backend.install = FakeHookBackend::Install::Works;
    // A failed start leaves no record behind, so this one installs.
    EXPECT_TRUE(guard.start_keyboard_hook());  // the next start tries again
}

TEST_F(KeyboardGuardTest, FailedQuitKeepsTheRecordSoNoSecondThreadStarts) {
    BLOCK_WINV_FLAG = true;
    ASSERT_TRUE(guard.start_keyboard_hook());
    BLOCK_WINV_FLAG = false;
    backend.post_fails = true;
    // The post fails before anything reaches the thread, so it keeps pumping.
    auto stopped = guard.stop_keyboard_hook();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), "PostThreadMessageW failed: Invalid thread identifier.");
    EXPECT_TRUE(guard.hook_thread().has_value());
    // The kept record makes start see a running thread and install nothing; TearDown clears
    // post_fails so the thread can then end.
    ASSERT_TRUE(guard.start_keyboard_hook());
    EXPECT_EQ(backend.installs, 1);
}

TEST_F(KeyboardGuardTest, SetUpFailuresBesideTheHookAreLoggedAndTheHookRuns) {
    KIOSK_KEY_GUARD_FLAG = true;
    backend.set_up_failures = {"SetTimer failed: Not enough quota is available to process this command.",
                               "SetWinEventHook failed"};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(guard.start_keyboard_hook());
    const auto log = testing::internal::GetCapturedStderr();
    // Warnings are logged in the order given and before the install line, and start still
    // succeeds; 100 is the first id handed out.
    EXPECT_EQ(log,
              "[kbd-hook] SetTimer failed: Not enough quota is available to process this command.\n"
              "[kbd-hook] SetWinEventHook failed\n"
              "[kbd-hook] hook installed on thread 100\n");
    EXPECT_TRUE(guard.hook_thread().has_value());
}

// The removal line is checked end to end, where the client's output is read
// until it appears.
TEST_F(KeyboardGuardTest, LogsTheInstalledThread) {
    KIOSK_KEY_GUARD_FLAG = true;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(guard.start_keyboard_hook());
    const auto log = testing::internal::GetCapturedStderr();
    // A start with no warnings logs exactly one line.
    EXPECT_EQ(log, "[kbd-hook] hook installed on thread 100\n");
}

}  // namespace
}  // namespace orlix::kiosk
