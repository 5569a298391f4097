#pragma once
// When the front end last reported a finished check cycle, by the monotonic
// clock. The monitor counts as alive for 60 seconds after a report.

#include <chrono>
#include <optional>

#include "core/result.h"
#include "poisonable.h"
#include "wall_clock.h"

namespace orlix::session {

inline constexpr std::chrono::seconds kMonitorAliveWindow{60};

class CheckHeartbeat {
public:
    explicit CheckHeartbeat(MonotonicClock clock = system_monotonic_clock());

    Status notify_check_completed();
    // True when a report exists and fewer than 60 whole seconds have passed
    // since the last one.
    Result<bool> is_monitor_alive();

    void poison() { last_.poison(); }

private:
    MonotonicClock clock_;
    Poisonable<std::optional<std::chrono::steady_clock::time_point>> last_;
};

// The process-wide heartbeat behind the two heartbeat commands.
extern CheckHeartbeat LAST_CHECK_COMPLETED;

}  // namespace orlix::session
