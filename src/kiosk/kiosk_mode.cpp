/*
 * Puts the kiosk window into and out of its locked full-screen state and turns the key guard on
 * and off with it. Entry stops at the first window step that fails. Exit runs every step and
 * answers the first failure. Both set KIOSK_KEY_GUARD_FLAG before calling the guard, because
 * stop_keyboard_hook keeps the hook while either switch is on.
 */
#include <cstdio>
#include <string>

#include "keyboard_guard.h"
#include "kiosk_window.h"

namespace orlix::kiosk {
namespace {

void log_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

// Returns the failing Status from the enclosing function, so a failed window step ends entry
// before the key guard is switched on.
#define ORLIX_STEP(call)               \
    if (auto status = (call); !status) \
        return status;

Status enter_kiosk_mode(KioskWindow& window, KeyboardGuard& guard, const Sleep& sleep) {
    ORLIX_STEP(window.set_focus());
    ORLIX_STEP(window.set_content_protected(true));
    ORLIX_STEP(window.set_decorations(false));
    ORLIX_STEP(window.set_always_on_top(true));
    ORLIX_STEP(window.set_resizable(false));
    // A failed monitor lookup, or no monitor at all, leaves position and size as they were.
    // Failures of the two moves are ignored.
    if (auto monitor = window.current_monitor(); monitor && *monitor) {
        const MonitorArea& area = **monitor;
        (void)window.set_physical_position(area.x, area.y);
        (void)window.set_physical_size(area.width, area.height);
    }
    sleep(kKioskFocusPause);
    (void)window.set_focus();
    window.set_display_affinity(kExcludeFromCapture);
    KIOSK_KEY_GUARD_FLAG = true;
    // A guard that cannot start is only logged. Entry still succeeds, with the window locked but
    // keys unfiltered.
    if (auto started = guard.start_keyboard_hook(); !started)
        log_line("[kiosk] failed to install key guard: " + started.error());
    return ok_status();
}

Status exit_kiosk_mode(KioskWindow& window, KeyboardGuard& guard) {
    // System keys must never stay blocked after the exam: every step runs
    // whatever failed before it, and the first error is answered at the end.
    std::optional<Error> first_error;
    auto keep_first = [&](Status status) {
        if (!status && !first_error) first_error = Error{status.error()};
    };
    keep_first(window.set_always_on_top(false));
    // Cleared before the stop. With the flag still set, stop_keyboard_hook would return at once
    // and leave system keys blocked.
    KIOSK_KEY_GUARD_FLAG = false;
    if (auto stopped = guard.stop_keyboard_hook(); !stopped)
        log_line("[kiosk] failed to remove key guard: " + stopped.error());
    window.fit_main_webview();
    keep_first(window.set_resizable(true));
    keep_first(window.set_decorations(true));
    keep_first(window.set_content_protected(false));
    (void)window.set_logical_size(kRestoredWidth, kRestoredHeight);
    (void)window.center();
    if (first_error) return *first_error;
    return ok_status();
}

Status force_focus(KioskWindow& window) {
    window.bring_to_foreground();
    return window.set_focus();
}

Status set_content_protection(KioskWindow& window, bool enabled) { return window.set_content_protected(enabled); }

}  // namespace orlix::kiosk
