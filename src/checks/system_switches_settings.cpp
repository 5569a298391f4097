#include "system_switches_settings.h"

#include <string>

namespace orlix::checks {

std::optional<SettingsPage> settings_page_for_pane(std::string_view pane) {
    // Focus assist lives on the notifications page.
    if (pane == "notifications" || pane == "focus") return SettingsPage::Notifications;
    if (pane == "camera") return SettingsPage::Webcam;
    if (pane == "microphone") return SettingsPage::Microphone;
    return std::nullopt;
}

std::string_view settings_page_uri(SettingsPage page) {
    switch (page) {
        case SettingsPage::Notifications: return "ms-settings:notifications";
        case SettingsPage::Webcam: return "ms-settings:privacy-webcam";
        case SettingsPage::Microphone: return "ms-settings:privacy-microphone";
    }
    return "ms-settings:notifications";
}

Status open_settings_page(Platform& platform, SettingsPage page, std::chrono::milliseconds deadline) {
    // start hands the URI to the Settings app and returns at once; its exit
    // status and output say nothing useful. /D: without it cmd first runs
    // the AutoRun commands under Software\Microsoft\Command Processor, the
    // candidate's in HKCU among them, inside the tools' job.
    const auto run = platform::run_tool(platform, platform::Tool::Cmd,
                                        {"/D", "/C", "start", std::string(settings_page_uri(page))}, deadline);
    if (!run) return Error{run.error()};
    return ok_status();
}

Status open_privacy_settings(Platform& platform, std::string_view pane, std::chrono::milliseconds deadline) {
    const auto page = settings_page_for_pane(pane);
    if (!page) return ok_status();
    return open_settings_page(platform, *page, deadline);
}

}  // namespace orlix::checks
