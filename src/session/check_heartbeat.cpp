#include "check_heartbeat.h"

#include <algorithm>

namespace orlix::session {

CheckHeartbeat LAST_CHECK_COMPLETED;

CheckHeartbeat::CheckHeartbeat(MonotonicClock clock) : clock_(std::move(clock)) {}

Status CheckHeartbeat::notify_check_completed() {
    const auto now = clock_();  // read before locking
    return last_.with([now](std::optional<std::chrono::steady_clock::time_point>& last) {
        last = now;
        return Unit{};
    });
}

Result<bool> CheckHeartbeat::is_monitor_alive() {
    return last_.with([this](std::optional<std::chrono::steady_clock::time_point>& last) {
        if (!last) return false;
        // A stored instant after now (a clock that stepped back) counts as no time.
        const auto elapsed = std::max(clock_() - *last, std::chrono::steady_clock::duration::zero());
        return std::chrono::duration_cast<std::chrono::seconds>(elapsed) < kMonitorAliveWindow;
    });
}

}  // namespace orlix::session
