/*
 * Checks how device notifications become device-change events. device_change_for maps a
 * notification's class and event to a change kind, and to_json shapes the payload. DeviceWatcher
 * runs a notification source on its own thread. It passes each change to the emitter given to its
 * first start, and each set-up warning or run error to a diagnostics callback. The machine test
 * drives a simulated machine through the SimMachineTest fixture, while FailingSource replays a run
 * that warns, emits once and fails. Received records what the emitter gets, together with the name
 * of the thread it ran on.
 */
#include "device_watcher/device_watcher.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "sim_machine_fixture.h"

namespace orlix::device_watcher {
namespace {

using namespace std::chrono_literals;
using platform::DeviceEvent;
using platform::DeviceInterfaceClass;
using platform::DeviceNotification;

struct KindCase {
    DeviceEvent event;
    std::optional<DeviceInterfaceClass> interface_class;
    const char* name;  // null: none
    std::optional<std::string> kind;  // none: no change
};

class ChangeKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ChangeKind, FollowsTheClassAndTheEventAndKeepsTheName) {
    const auto& c = GetParam();
    DeviceNotification notification;
    notification.event = c.event;
    notification.interface_class = c.interface_class;
    if (c.name) notification.name = c.name;
    const auto change = device_change_for(notification);
    // Arrival with no interface class gives no change; only DisplayChange needs no class.
    ASSERT_EQ(change.has_value(), c.kind.has_value());
    if (!change) return;
    EXPECT_EQ(change->kind, *c.kind);
    // The name is copied as given, including a missing or empty one.
    EXPECT_EQ(change->name, notification.name);
}

constexpr auto kUsb = DeviceInterfaceClass::UsbDevice;
constexpr auto kHid = DeviceInterfaceClass::Hid;
constexpr auto kMonitor = DeviceInterfaceClass::Monitor;

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeKind,
    ::testing::Values(KindCase{DeviceEvent::Arrival, kUsb, "\\\\?\\USB#1", "usb_arrival"},
                      KindCase{DeviceEvent::RemoveComplete, kUsb, "\\\\?\\USB#1", "usb_removal"},
                      KindCase{DeviceEvent::Arrival, kHid, "\\\\?\\HID#2", "hid_arrival"},
                      KindCase{DeviceEvent::RemoveComplete, kHid, nullptr, "hid_removal"},
                      KindCase{DeviceEvent::Arrival, kMonitor, "\\\\?\\DISPLAY#3", "display_change"},
                      KindCase{DeviceEvent::RemoveComplete, kMonitor, "", "display_change"},
                      KindCase{DeviceEvent::DisplayChange, std::nullopt, nullptr, "display_change"},
                      KindCase{DeviceEvent::Arrival, std::nullopt, "x", std::nullopt}));

TEST(DeviceChangePayload, HasKindFirstAndANullNameWhenThereIsNone) {
    // Compared as dumped text, so the key order and a literal null for a missing name are part of
    // what is checked.
    EXPECT_EQ(to_json(DeviceChange{"display_change", std::nullopt}).dump(), R"({"kind":"display_change","name":null})");
    EXPECT_EQ(to_json(DeviceChange{"usb_arrival", "\\\\?\\USB#1"}).dump(), R"({"kind":"usb_arrival","name":"\\\\?\\USB#1"})");
}

// What the watcher emitted, as the pages would receive it.
class Received {
public:
    EventEmitter emitter() {
        return [this](const std::string& event, const nlohmann::json& payload) {
            // 16 bytes is the size pthread_getname_np needs for a full Linux thread name with its
            // terminating null.
            char thread_name[16] = {};
            pthread_getname_np(pthread_self(), thread_name, sizeof thread_name);
            std::lock_guard lock(mutex_);
            events_.push_back({{"event", event}, {"payload", payload}, {"thread", thread_name}});
            changed_.notify_all();
        };
    }
    // Waits up to 5 seconds for at least count events in total; false means they did not arrive in
    // time.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    }
    // Returns a copy taken under the lock, so the caller can read it while the emitter keeps
    // appending.
    std::vector<nlohmann::json> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<nlohmann::json> events_;
};

class DeviceWatcherTest : public testing::SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        // Created after the base SetUp so the machine it reads already exists. TearDown resets it
        // before the base TearDown for the same reason.
        source_ = std::make_unique<sim::SimDeviceNotifications>(platform().machine(), 20ms);
    }
    void TearDown() override {
        source_.reset();
        SimMachineTest::TearDown();
    }

    std::unique_ptr<sim::SimDeviceNotifications> source_;
};

const char* kStickId = "USB\\VID_0781&PID_5581\\4C530001";
const char* kStickPath = "\\\\?\\USB#VID_0781&PID_5581#4C530001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

TEST_F(DeviceWatcherTest, EmitsEachMachineChangeOnceOnItsOwnThreadAndStartsOnlyOnce) {
    std::vector<std::string> diagnostics;
    Received first;
    Received second;
    {
        DeviceWatcher watcher(*source_, [&](const std::string& line) { diagnostics.push_back(line); });
        ASSERT_TRUE(watcher.start(first.emitter()).ok());
        ASSERT_TRUE(watcher.start(second.emitter()).ok());  // a second start changes nothing
        std::this_thread::sleep_for(100ms);                // the watch has seen the machine as it was

        // Adding a PnP device of class USB is expected to appear as a usb_arrival named by the
        // interface path, not by the instance id.
        change_machine([](nlohmann::json& m) {
            m["pnp_devices"].push_back({{"instance_id", kStickId}, {"class", "USB"},
                                        {"friendly_name", "USB Mass Storage Device"}, {"status", "OK"}});
        });
        ASSERT_TRUE(first.wait_for(1));
        // One change that removes the device and adds a display path must yield two events:
        // usb_removal, then display_change.
        change_machine([](nlohmann::json& m) {
            m["pnp_devices"].erase(m["pnp_devices"].size() - 1);
            m["display"]["paths"].push_back({{"flags", 1}, {"output_technology", "hdmi"}});
        });
        ASSERT_TRUE(first.wait_for(3));
        // The extra wait gives any duplicate event time to arrive before the count of exactly 3 is
        // checked.
        std::this_thread::sleep_for(100ms);
    }

    const auto events = first.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "device-change");
    EXPECT_EQ(events[0]["payload"], (nlohmann::json{{"kind", "usb_arrival"}, {"name", kStickPath}}));
    EXPECT_EQ(events[1]["payload"], (nlohmann::json{{"kind", "usb_removal"}, {"name", kStickPath}}));
    EXPECT_EQ(events[2]["payload"], (nlohmann::json{{"kind", "display_change"}, {"name", nullptr}}));
    EXPECT_EQ(events[0]["thread"], "orlix-device-wa");  // the kernel keeps 15 bytes of "orlix-device-watcher"
    // Only the emitter from the first start receives events.
    EXPECT_TRUE(second.events().empty());
    EXPECT_TRUE(diagnostics.empty());
}

// A source whose set-up partly fails, as Windows can.
class FailingSource : public platform::DeviceNotificationSource {
public:
    // The warning, the emitted change and the returned error all come from a single run on the
    // watcher's thread.
    Status run(const platform::DeviceSink& sink, const platform::DeviceWatchWarning& warn) override {
        warn("RegisterDeviceNotificationW failed for a class");
        sink({DeviceEvent::DisplayChange, std::nullopt, std::nullopt});
        return Error{"CreateWindowExW failed"};
    }
    void stop() override {}
};

TEST(DeviceWatcherDiagnostics, SetUpFailuresAreTaggedLinesAndEmitFailuresAreDropped) {
    FailingSource source;
    std::mutex mutex;
    std::vector<std::string> lines;
    {
        // Lines are collected under a mutex because this callback runs on the watcher's thread,
        // not the test's.
        DeviceWatcher watcher(source, [&](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
        // start reports success even though this source's run fails. The emitter's throw must not
        // end the process, and it adds no diagnostic line.
        ASSERT_TRUE(watcher.start([](const std::string&, const nlohmann::json&) {
                        throw std::runtime_error("the host has gone");
                    }).ok());
    }
    // Checked after the watcher is destroyed at the end of the block. The warning comes first,
    // then the run's error, each with the "[device-watcher] " prefix, and there is no line for the
    // failed emit.
    EXPECT_EQ(lines, (std::vector<std::string>{"[device-watcher] RegisterDeviceNotificationW failed for a class",
                                               "[device-watcher] CreateWindowExW failed"}));
}

}  // namespace
}  // namespace orlix::device_watcher
