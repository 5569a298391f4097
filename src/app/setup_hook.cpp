/*
 * Finishes start-up on the UI thread: shows window "main" maximized, starts the device watcher,
 * then listens for deep-link URLs. Watcher events reach the host through a shared target that is
 * cleared when the host is destroyed.
 */
#include "setup_hook.h"

#include <memory>
#include <mutex>

#include "deep_link.h"
#include "device_watcher/device_watcher.h"
#include "host.h"

namespace orlix {
namespace {

// Device changes reach every page. The watcher emits from its own thread and
// outlives the host, so events that come after the host has gone are dropped.
device_watcher::EventEmitter emitter_while_host_lives(Host& host) {
    // The mutex orders the destroyed signal against emits from the watcher's thread, so a post
    // never uses a host pointer while it is being cleared.
    struct Target {
        std::mutex mutex;
        Host* host;
    };
    auto target = std::make_shared<Target>();
    target->host = &host;
    QObject::connect(&host, &QObject::destroyed, [target] {
        std::lock_guard lock(target->mutex);
        target->host = nullptr;
    });
    // Both lambdas hold the shared_ptr, so Target outlives whichever of the host and the watcher
    // goes first.
    return [target](const std::string& event, const nlohmann::json& payload) {
        std::lock_guard lock(target->mutex);
        if (target->host) target->host->post_event(event, payload);
    };
}

}  // namespace

Status setup_hook(Host& host) {
    auto window = host.create_window(WindowSpec{
        .label = "main",
        .title = std::string(kProductName),
        .path = "/index.html",
        .logical_width = 640,
        .logical_height = 720,
        .guard_navigation = true,
    });
    if (!window) return Error{window.error()};
    (*window)->showMaximized();
    // A failed watcher start is returned as the setup's status, with the window already shown.
    if (auto started = device_watcher::start_device_watcher(emitter_while_host_lives(host)); !started) return started;
    host.events().listen_native("deep-link://new-url",
                                [&host](const nlohmann::json& payload) { on_deep_link(host, payload.dump()); });
    return ok_status();
}

void on_deep_link(Host& host, const std::string& payload) {
    // A payload may carry several codes; each one is published and raises the window again, and a
    // payload with none does nothing.
    for (const auto& code : auth_codes_from_payload(payload)) {
        host.events().publish("external-auth-complete", nlohmann::json(code));
        if (HostWindow* main = host.window("main")) {
            main->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            main->show();
            main->raise();
            main->activateWindow();
            main->setFocus();
        }
    }
}

}  // namespace orlix
