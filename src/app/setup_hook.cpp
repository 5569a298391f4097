#include "setup_hook.h"

#include "deep_link.h"
#include "host.h"

namespace orlix {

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
    host.events().listen_native("deep-link://new-url",
                                [&host](const nlohmann::json& payload) { on_deep_link(host, payload.dump()); });
    return ok_status();
}

void on_deep_link(Host& host, const std::string& payload) {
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
