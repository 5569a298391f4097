/*
 * Checks EventBus routing. Webview listeners are registered by event name, webview label and
 * callback id, and native listeners by event name alone. publish sends each matching listener the
 * event, wrapped with its name and payload, through the function passed to the constructor.
 */
#include "event_bus.h"

#include <gtest/gtest.h>

namespace orlix {
namespace {

using nlohmann::json;

struct Delivered {
    std::string webview;
    std::uint64_t callback;
    json event;
};

TEST(EventBus, DeliversToListenersByEventAndTarget) {
    std::vector<Delivered> delivered;
    EventBus bus([&](const std::string& w, std::uint64_t cb, const json& e) { delivered.push_back({w, cb, e}); });
    // listen returns an id, which unlisten needs later.
    auto main_id = bus.listen("overlay-update", "main", 11);
    bus.listen("overlay-update", "exam-overlay", 22);
    bus.listen("device-change", "main", 33);
    std::vector<json> native;
    bus.listen_native("overlay-update", [&](const json& p) { native.push_back(p); });

    bus.publish("overlay-update", json{{"strikes", 1}}, EmitTarget::to("exam-overlay"));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].webview, "exam-overlay");
    EXPECT_EQ(delivered[0].callback, 22u);
    EXPECT_EQ(delivered[0].event["payload"], json({{"strikes", 1}}));
    EXPECT_TRUE(native.empty());  // a labelled emit reaches no native listener

    delivered.clear();
    // An untargeted publish reaches both webview listeners and the native one.
    bus.publish("overlay-update", json("x"));
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(native.size(), 1u);

    delivered.clear();
    // Removes only the main listener; the overlay's listener remains.
    bus.unlisten("overlay-update", main_id);
    bus.publish("overlay-update", json("y"));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].webview, "exam-overlay");
    EXPECT_EQ(delivered[0].event["event"], "overlay-update");
}

TEST(EventBus, ForgetsTheListenersOfAClosedWebView) {
    int count = 0;
    EventBus bus([&](const std::string&, std::uint64_t, const json&) { ++count; });
    bus.listen("device-change", "exam-overlay", 1);
    // Removes every listener registered for that label, so the count for the event drops to zero.
    bus.forget_webview("exam-overlay");
    bus.publish("device-change", json());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bus.listener_count("device-change"), 0u);
}

}  // namespace
}  // namespace orlix
