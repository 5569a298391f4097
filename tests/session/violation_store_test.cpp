/*
 * Tests ViolationStore, which keeps an ordered list of violation records stamped by an injected
 * wall clock. It also tests the records' JSON form, the millisecond conversion and the Poisonable
 * wrapper that guards the list. record answers the running count and clear empties the list. After
 * poison, every command fails with one fixed text. A fixed_clock helper makes stamps predictable,
 * and one test advances a captured time point to show that each record reads the clock.
 */
#include "session/violation_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "session/check_heartbeat.h"

namespace orlix::session {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// Returns a clock that always answers the same instant, so every record gets the same stamp.
WallClock fixed_clock(system_clock::time_point time) {
    return [time] { return time; };
}

const auto kSomeTime = system_clock::time_point(1718000000123ms);

TEST(ViolationStore, CountsEachRecordAndStartsAgainAfterClear) {
    ViolationStore store(fixed_clock(kSomeTime));
    for (std::uint32_t expected = 1; expected <= 5; ++expected) {
        auto count = store.record("focus_lost", "Window lost focus", std::nullopt);
        ASSERT_TRUE(count.ok());
        EXPECT_EQ(*count, expected);
    }
    EXPECT_EQ(*store.count(), 5u);

    ASSERT_TRUE(store.clear().ok());
    EXPECT_EQ(*store.count(), 0u);
    EXPECT_TRUE(store.records()->empty());
    // After clear the count starts again at 1.
    EXPECT_EQ(*store.record("", "", std::nullopt), 1u) << "empty texts are counted too";
}

TEST(ViolationStore, ListsRecordsInOrderWithTheirStamp) {
    auto now = kSomeTime;
    // The lambda captures now by reference, so moving it 5 ms between records turns the stamp
    // 1718000000123 into 1718000000128.
    ViolationStore store([&now] { return now; });
    store.record("a", "first", std::nullopt);
    now += 5ms;
    store.record("b", "second", "detail");
    auto records = store.records();
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].kind, "a");
    EXPECT_EQ((*records)[0].timestamp_ms, 1718000000123u);
    EXPECT_EQ((*records)[1].detail, "detail");
    EXPECT_EQ((*records)[1].timestamp_ms, 1718000000128u);
}

TEST(ViolationStore, JsonHasTheFourKeysInOrderWithNullForNoDetail) {
    ViolationStore store(fixed_clock(kSomeTime));
    store.record("usb", "USB drive", std::nullopt);
    store.record("app", "Unauthorized app", "Discord.exe");
    // Keys come out in the order kind, message, detail, timestamp_ms, and a missing detail is
    // written as null, not left out.
    EXPECT_EQ(to_json(*store.records()).dump(),
              R"([{"kind":"usb","message":"USB drive","detail":null,"timestamp_ms":1718000000123},)"
              R"({"kind":"app","message":"Unauthorized app","detail":"Discord.exe","timestamp_ms":1718000000123}])");
    EXPECT_EQ(to_json(std::vector<ViolationRecord>{}).dump(), "[]");
}

TEST(ViolationStore, AClockBefore1970StampsZero) {
    // A clock 1.5 s before the epoch is clamped to a stamp of 0.
    ViolationStore store(fixed_clock(system_clock::time_point(-1500ms)));
    store.record("k", "m", std::nullopt);
    EXPECT_EQ((*store.records())[0].timestamp_ms, 0u);
    EXPECT_EQ(unix_millis(system_clock::time_point(0ms)), 0u);
    // 1999 microseconds truncate to 1 ms instead of rounding to 2.
    EXPECT_EQ(unix_millis(system_clock::time_point(std::chrono::microseconds(1999))), 1u) << "rounded down";
}

TEST(ViolationStore, APoisonedStoreRefusesEveryCommandAndKeepsItsRecords) {
    ViolationStore store(fixed_clock(kSomeTime));
    CheckHeartbeat heartbeat;
    store.record("k", "m", std::nullopt);
    // poison marks the store as if a task had failed while holding its lock.
    store.poison();
    const std::string poisoned = "poisoned lock: another task failed inside";
    EXPECT_EQ(store.record("k", "m", std::nullopt).error(), poisoned);
    EXPECT_EQ(store.count().error(), poisoned);
    EXPECT_EQ(store.records().error(), poisoned);
    EXPECT_EQ(store.clear().error(), poisoned);
    EXPECT_EQ(store.count().error(), poisoned) << "the mark stays";
    // CheckHeartbeat has its own guard, so poisoning this store leaves it working.
    EXPECT_TRUE(heartbeat.notify_check_completed().ok()) << "the other store is independent";
}

TEST(Poisonable, AFailureWhileHoldingTheValuePoisonsIt) {
    Poisonable<int> value(1);
    // The lambda changes the value and then throws; the exception passes out of with and leaves
    // the value marked poisoned.
    EXPECT_THROW(value.with([](int& v) -> int {
        v = 2;
        throw std::runtime_error("failed half way");
    }),
                 std::runtime_error);
    EXPECT_TRUE(value.poisoned());
    // Later access is refused with kPoisonedLock instead of running the function.
    EXPECT_EQ(value.with([](int& v) { return v; }).error(), kPoisonedLock);
}

}  // namespace
}  // namespace orlix::session
