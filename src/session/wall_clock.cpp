/*
 * Supplies the real clocks as std::function factories and turns a wall time into Unix
 * milliseconds.
 */
#include "wall_clock.h"

namespace orlix::session {

WallClock system_wall_clock() {
    return [] { return std::chrono::system_clock::now(); };
}

MonotonicClock system_monotonic_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    // A negative count cast to unsigned would wrap to a huge value.
    if (since_epoch.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace orlix::session
