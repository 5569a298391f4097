/*
 * Implements the keyboard hook backend for tests. install_on_this_thread stores the desktop-switch
 * handler and, on Works, first passes set_up_failures to the warning. It then throws, returns an
 * error, or gives the calling thread the next id from 100 upward and marks it running.
 * run_message_loop blocks that thread until post_quit has put its id in the quit set, and
 * remove_from_this_thread drops it from the running set and wakes wait_until_running. One mutex
 * guards the sets and counter, and each id sits in a thread-local slot, so the loop and remove
 * calls must come from the installing thread.
 */
#pragma once
// A hook backend whose threads pump until told to quit, with injectable
// install and post failures.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiosk/keyboard_guard.h"
#include "platform/keyboard_hook.h"

namespace orlix::kiosk {

class FakeHookBackend : public platform::KeyboardHookBackend {
public:
    // Works installs; Fails returns an error; Dies throws out of the install call before any id is
    // given.
    enum class Install { Works, Fails, Dies };
    Install install = Install::Works;
    bool post_fails = false;
    // Reported through the warning of an install that works.
    std::vector<std::string> set_up_failures;

    Result<std::uint32_t> install_on_this_thread(platform::KeyFilter,
                                                 platform::DesktopSwitchHandler on_desktop_switch,
                                                 const platform::HookWarning& warn) override {
        desktop_switch_handler = on_desktop_switch;
        // Warnings go out only on Works and only when warn is set, before the id is taken, so they
        // precede any line the caller logs about the installed thread.
        if (install == Install::Works && warn)
            for (const auto& failure : set_up_failures) warn(failure);
        if (install == Install::Dies) throw std::runtime_error("thread died");
        if (install == Install::Fails) return Error{"Access is denied."};
        std::lock_guard lock(mutex_);
        // The first install gets 100, which the log tests expect as "thread 100".
        const std::uint32_t id = next_id_++;
        this_thread_id() = id;
        running_.insert(id);
        ++installs;
        return id;
    }
    void run_message_loop() override {
        std::unique_lock lock(mutex_);
        const auto id = this_thread_id();
        // Ids are only ever added to quit_ and never reused, so each thread waits only for its own
        // quit.
        changed_.wait(lock, [&] { return quit_.count(id) != 0; });
    }
    void remove_from_this_thread() override {
        std::lock_guard lock(mutex_);
        running_.erase(this_thread_id());
        changed_.notify_all();
    }
    Status post_quit(std::uint32_t thread_id) override {
        // A failed post leaves quit_ unchanged, so the thread keeps pumping.
        if (post_fails) return Error{"Invalid thread identifier."};
        std::lock_guard lock(mutex_);
        quit_.insert(thread_id);
        changed_.notify_all();
        return ok_status();
    }

    std::size_t running() {
        std::lock_guard lock(mutex_);
        return running_.size();
    }
    void wait_until_running(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Waits for an exact count.
        changed_.wait(lock, [&] { return running_.size() == count; });
    }

    std::atomic<int> installs{0};
    // Atomic because the hook thread stores it while the test thread reads it.
    std::atomic<platform::DesktopSwitchHandler> desktop_switch_handler{nullptr};

private:
    static std::uint32_t& this_thread_id() {
        // Stays 0 on a thread that never installed.
        thread_local std::uint32_t id = 0;
        return id;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::uint32_t> running_, quit_;
    std::uint32_t next_id_ = 100;
};

// A guard on the fake backend, with both switches off before and after each
// test and no guard thread left behind.
class GuardTest : public testing::Test {
protected:
    void SetUp() override {
        BLOCK_WINV_FLAG = false;
        KIOSK_KEY_GUARD_FLAG = false;
    }
    void TearDown() override {
        BLOCK_WINV_FLAG = false;
        KIOSK_KEY_GUARD_FLAG = false;
        // Cleared first so the quit posted by the stop below can reach the thread.
        backend.post_fails = false;
        (void)guard.stop_keyboard_hook();
        // Blocks until every hook thread has left its loop and removed itself.
        backend.wait_until_running(0);
    }
    FakeHookBackend backend;
    KeyboardGuard guard{backend};
};

}  // namespace orlix::kiosk
