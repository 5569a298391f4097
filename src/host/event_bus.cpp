/*
 * Keeps page and native event listeners under one mutex and fans published events out to them.
 * Both kinds draw ids from one counter, so unlisten takes an event name and an id and removes the
 * entry from whichever list holds it. publish copies the matching listeners under the lock and
 * calls them after releasing it.
 */
#include "event_bus.h"

#include <algorithm>

namespace orlix {

EventBus::EventBus(PageDelivery deliver) : deliver_(std::move(deliver)) {}

std::uint64_t EventBus::listen(const std::string& event, const std::string& webview_label, std::uint64_t callback_id) {
    std::lock_guard lock(mutex_);
    // One counter for both lists means a page listener and a native listener never receive the
    // same id.
    const auto id = next_id_++;
    page_listeners_.push_back({id, event, webview_label, callback_id});
    return id;
}

void EventBus::unlisten(const std::string& event, std::uint64_t event_id) {
    std::lock_guard lock(mutex_);
    // The event name must match too, so an id paired with the wrong event removes nothing.
    std::erase_if(page_listeners_, [&](const PageListener& l) { return l.id == event_id && l.event == event; });
    std::erase_if(native_listeners_, [&](const NativeEntry& l) { return l.id == event_id && l.event == event; });
}

std::uint64_t EventBus::listen_native(const std::string& event, NativeListener listener) {
    std::lock_guard lock(mutex_);
    const auto id = next_id_++;
    native_listeners_.push_back({id, event, std::move(listener)});
    return id;
}

void EventBus::forget_webview(const std::string& webview_label) {
    std::lock_guard lock(mutex_);
    // Drops page listeners only; native listeners are not tied to a web view.
    std::erase_if(page_listeners_, [&](const PageListener& l) { return l.webview_label == webview_label; });
}

void EventBus::publish(const std::string& event, const nlohmann::json& payload, const EmitTarget& target) {
    // Copy the matching listeners first, so a handler may listen or unlisten.
    std::vector<PageListener> pages;
    std::vector<NativeListener> natives;
    {
        std::lock_guard lock(mutex_);
        for (const auto& l : page_listeners_)
            if (l.event == event && (!target.label || *target.label == l.webview_label)) pages.push_back(l);
        // Native listeners receive untargeted events only; a publish aimed at one label reaches
        // just that web view's page listeners.
        if (!target.label)
            for (const auto& l : native_listeners_)
                if (l.event == event) natives.push_back(l.listener);
    }
    for (const auto& l : pages)
        deliver_(l.webview_label, l.callback_id, nlohmann::json{{"event", event}, {"id", l.id}, {"payload", payload}});
    // Pages are served before native listeners, each in registration order.
    for (const auto& listener : natives) listener(payload);
}

std::size_t EventBus::listener_count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return std::count_if(page_listeners_.begin(), page_listeners_.end(),
                         [&](const PageListener& l) { return l.event == event; }) +
           std::count_if(native_listeners_.begin(), native_listeners_.end(),
                         [&](const NativeEntry& l) { return l.event == event; });
}

}  // namespace orlix
