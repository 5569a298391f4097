#pragma once
// The two clocks of the session, injectable so that tests need not wait.

#include <chrono>
#include <cstdint>
#include <functional>

namespace orlix::session {

using WallClock = std::function<std::chrono::system_clock::time_point()>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

WallClock system_wall_clock();
MonotonicClock system_monotonic_clock();

// Whole milliseconds since 1970-01-01 UTC, rounded down; 0 for a clock that
// reads earlier than that.
std::uint64_t unix_millis(std::chrono::system_clock::time_point time);

}  // namespace orlix::session
