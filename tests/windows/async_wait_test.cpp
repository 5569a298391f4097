// The wait for a WinRT operation, with a clock of the test's own: Wine has no
// clipboard-history class whose operation could be left running.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/windows/async_wait.h"

namespace orlix::platform::windows {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kCanceled = 2, kError = 3;
constexpr int kUnreadable = -1;

struct WaitCase {
    const char* label;
    std::vector<int> statuses;  // per poll; the last one repeats
    bool completed;
    int cancels;
};

void PrintTo(const WaitCase& row, std::ostream* out) { *out << row.label; }

class AsyncWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(AsyncWait, EndsByTheOperationOrByTheDeadline) {
    const auto deadline = 25s;
    const Clock::time_point start{};
    Clock::time_point now = start;
    int polls = 0, cancels = 0;
    Clock::time_point last_poll = start;
    const auto status = [&]() -> std::optional<std::int32_t> {
        last_poll = now;
        const auto& statuses = GetParam().statuses;
        const int current = statuses[std::min<std::size_t>(polls++, statuses.size() - 1)];
        // An operation still running long past the deadline ends here, so
        // that a wait without one fails this test instead of hanging it.
        if (now > start + 10 * deadline) return kError;
        if (current == kUnreadable) return std::nullopt;
        return current;
    };
    const bool completed = wait_for_async(
        start + deadline, status, [&] { ++cancels; }, [&] { return now; }, [&] { now += 1s; });
    EXPECT_EQ(completed, GetParam().completed);
    EXPECT_EQ(cancels, GetParam().cancels);
    EXPECT_LE(last_poll, start + deadline) << "polled on past the deadline";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AsyncWait,
    ::testing::Values(WaitCase{"completes", {kAsyncStarted, kAsyncStarted, kAsyncCompleted}, true, 0},
                      WaitCase{"completed_at_once", {kAsyncCompleted}, true, 0},
                      WaitCase{"fails", {kAsyncStarted, kError}, false, 0},
                      WaitCase{"cancelled_elsewhere", {kAsyncStarted, kCanceled}, false, 0},
                      WaitCase{"status_unreadable", {kAsyncStarted, kUnreadable}, false, 0},
                      WaitCase{"never_ends", {kAsyncStarted}, false, 1}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace orlix::platform::windows
