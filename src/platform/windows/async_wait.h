#pragma once
// Waiting for a WinRT asynchronous operation by polling its status, as a
// blocking call would, but never past a deadline: an operation that never
// completes is cancelled, so that no blocking-pool thread waits for ever.
// Plain C++, with the clock and the pause handed in, so that the deadline is
// tested without being waited for.

#include <cstdint>
#include <optional>

namespace orlix::platform::windows {

// AsyncStatus
inline constexpr std::int32_t kAsyncStarted = 0, kAsyncCompleted = 1;

// Polls `status` (the operation's AsyncStatus, or none when it cannot be
// read), pausing between polls, until the operation is no longer running.
// True when it completed. Once `now()` reaches `ends_at` while it still
// runs, `cancel` is called and the answer is false.
template <class TimePoint, class Status, class Cancel, class Now, class Pause>
bool wait_for_async(TimePoint ends_at, Status status, Cancel cancel, Now now, Pause pause) {
    for (;;) {
        const std::optional<std::int32_t> current = status();
        if (!current) return false;
        if (*current != kAsyncStarted) return *current == kAsyncCompleted;
        if (now() >= ends_at) {
            cancel();
            return false;
        }
        pause();
    }
}

}  // namespace orlix::platform::windows
