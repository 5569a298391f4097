#include "keyboard_guard.h"

#include <cstdio>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "key_rules.h"
#include "platform/platform.h"

namespace orlix::kiosk {
namespace {

// Touched only on the guard thread (the hook procedure runs there); a new
// guard thread starts from a clean state.
HookKeyState HOOK_KEY_STATE;

void log_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

using StartReport = std::promise<Result<std::uint32_t>>;

void keyboard_guard_thread(platform::KeyboardHookBackend& backend, StartReport report) {
    try {
        HOOK_KEY_STATE = {};
        // A part of the set-up that failed leaves the hook running, weaker.
        auto installed = backend.install_on_this_thread(
            &keyboard_hook_proc, &input_desktop_switched,
            [](const std::string& failure) { log_line("[kbd-hook] " + failure); });
        if (!installed) {
            log_line("[kbd-hook] SetWindowsHookExW failed: " + installed.error());
            report.set_value(Error{"SetWindowsHookExW failed: " + installed.error()});
            return;
        }
        log_line("[kbd-hook] hook installed on thread " + std::to_string(*installed));
        report.set_value(*installed);
        backend.run_message_loop();
        backend.remove_from_this_thread();
        log_line("[kbd-hook] hook removed");
    } catch (...) {
        // The report promise goes with this frame: the starter sees the
        // channel close without a report.
    }
}

}  // namespace

platform::KeyAnswer keyboard_hook_proc(const platform::KeyEvent& event) {
    return answer_key(event, HOOK_KEY_STATE,
                       Switches{BLOCK_WINV_FLAG.load(std::memory_order_relaxed),
                                KIOSK_KEY_GUARD_FLAG.load(std::memory_order_relaxed)});
}

void input_desktop_switched() { HOOK_KEY_STATE = {}; }

KeyboardGuard::KeyboardGuard(platform::KeyboardHookBackend& backend) : backend_(backend) {}

std::optional<std::uint32_t> KeyboardGuard::hook_thread() {
    std::lock_guard lock(mutex_);
    return thread_id_;
}

Status KeyboardGuard::start_keyboard_hook() {
    // Held across the whole start, so a second start waits for this one's
    // answer and then finds the thread recorded.
    std::lock_guard lock(mutex_);
    if (thread_id_) return ok_status();
    StartReport report;
    auto answer = report.get_future();
    try {
        std::thread(keyboard_guard_thread, std::ref(backend_), std::move(report)).detach();
    } catch (const std::system_error& failure) {
        return Error{std::string("failed to start the keyboard-guard thread: ") + failure.what()};
    }
    try {
        auto installed = answer.get();
        if (!installed) return Error{installed.error()};
        thread_id_ = *installed;
        return ok_status();
    } catch (const std::future_error&) {
        return Error{"hook thread died before install: receiving on a closed channel"};
    }
}

Status KeyboardGuard::stop_keyboard_hook() {
    // The switches are tested under the lock, so a stop cannot end a hook
    // that a start in progress is about to rely on.
    std::lock_guard lock(mutex_);
    if (BLOCK_WINV_FLAG || KIOSK_KEY_GUARD_FLAG) return ok_status();
    if (!thread_id_) return ok_status();
    if (auto posted = backend_.post_quit(*thread_id_); !posted) {
        // The thread still runs its hook: keep it recorded, so no second
        // guard thread is started beside it.
        return Error{"PostThreadMessageW failed: " + posted.error()};
    }
    thread_id_.reset();
    return ok_status();
}

KeyboardGuard& keyboard_guard() {
    static KeyboardGuard* guard = new KeyboardGuard(platform::platform().keyboard_hook());
    return *guard;
}

}  // namespace orlix::kiosk
