#pragma once
// Events between the native side and the pages: page listeners by web view,
// native listeners, and emission to every target or to one label.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlix {

struct EmitTarget {
    std::optional<std::string> label;  // none: every target
    static EmitTarget any() { return {}; }
    static EmitTarget to(std::string label) { return {std::move(label)}; }
};

// Hands an event to a page callback: (web view label, callback id, event object).
using PageDelivery = std::function<void(const std::string&, std::uint64_t, const nlohmann::json&)>;
using NativeListener = std::function<void(const nlohmann::json& payload)>;

class EventBus {
public:
    explicit EventBus(PageDelivery deliver);

    // A page listener; answers the event id.
    std::uint64_t listen(const std::string& event, const std::string& webview_label, std::uint64_t callback_id);
    void unlisten(const std::string& event, std::uint64_t event_id);
    std::uint64_t listen_native(const std::string& event, NativeListener listener);
    // Forgets every listener of a web view that has gone.
    void forget_webview(const std::string& webview_label);

    // Safe from any thread; page deliveries happen on the caller's thread, so
    // callers off the UI thread post this call to it.
    void publish(const std::string& event, const nlohmann::json& payload, const EmitTarget& target = EmitTarget::any());

    std::size_t listener_count(const std::string& event) const;

private:
    struct PageListener {
        std::uint64_t id;
        std::string event;
        std::string webview_label;
        std::uint64_t callback_id;
    };
    struct NativeEntry {
        std::uint64_t id;
        std::string event;
        NativeListener listener;
    };

    PageDelivery deliver_;
    mutable std::mutex mutex_;
    std::vector<PageListener> page_listeners_;
    std::vector<NativeEntry> native_listeners_;
    std::uint64_t next_id_ = 1;
};

}  // namespace orlix
