/*
 * Tests CheckHeartbeat against a clock the fixture sets by hand. The heartbeat counts as alive
 * only after notify_check_completed, and only for under 60 s after it. A report newer than the
 * clock counts as fresh, and poison() makes both calls fail with the same text.
 */
#include "session/check_heartbeat.h"

#include <gtest/gtest.h>

namespace orlix::session {
namespace {

using namespace std::chrono_literals;

class CheckHeartbeatTest : public testing::Test {
protected:
    // Starting at 1000 s lets tests move the clock back 10 s and still stay after the epoch.
    std::chrono::steady_clock::time_point now{1000s};
    CheckHeartbeat heartbeat{[this] { return now; }};

    // Also expects the query to succeed, so an error fails the test and reads as not alive.
    bool alive() {
        auto answer = heartbeat.is_monitor_alive();
        EXPECT_TRUE(answer.ok());
        return answer.ok() && *answer;
    }
};

TEST_F(CheckHeartbeatTest, IsNotAliveBeforeTheFirstReport) { EXPECT_FALSE(alive()); }

TEST_F(CheckHeartbeatTest, StaysAliveForLessThanSixtySecondsAfterAReport) {
    ASSERT_TRUE(heartbeat.notify_check_completed().ok());
    EXPECT_TRUE(alive());
    // 59999 ms after the report is still alive; one more millisecond makes exactly 60000 ms, which
    // is not.
    now += 59999ms;
    EXPECT_TRUE(alive());
    now += 1ms;
    EXPECT_FALSE(alive()) << "60.000 s is too old";
    ASSERT_TRUE(heartbeat.notify_check_completed().ok());
    EXPECT_TRUE(alive()) << "a new report revives it";
}

TEST_F(CheckHeartbeatTest, AReportFromTheFutureCountsAsJustNow) {
    heartbeat.notify_check_completed();
    now -= 10s;
    EXPECT_TRUE(alive());
}

TEST_F(CheckHeartbeatTest, APoisonedHeartbeatRefusesBothCommands) {
    heartbeat.poison();
    EXPECT_EQ(heartbeat.notify_check_completed().error(), "poisoned lock: another task failed inside");
    EXPECT_EQ(heartbeat.is_monitor_alive().error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace orlix::session
