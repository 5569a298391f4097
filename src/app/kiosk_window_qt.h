#pragma once
// Kiosk mode's window layer on a host window. Every operation runs on the UI
// thread; a caller on a worker thread waits for it there.

#include <string>

#include "kiosk/kiosk_window.h"

namespace orlix {

class Host;

class QtKioskWindow : public kiosk::KioskWindow {
public:
    QtKioskWindow(Host& host, std::string window_label);

    Status set_focus() override;
    Status set_content_protected(bool on) override;
    Status set_decorations(bool on) override;
    Status set_always_on_top(bool on) override;
    Status set_resizable(bool on) override;
    Result<std::optional<kiosk::MonitorArea>> current_monitor() override;
    Status set_physical_position(int x, int y) override;
    Status set_physical_size(int width, int height) override;
    Status set_logical_size(int width, int height) override;
    Status center() override;
    void set_display_affinity(std::uint32_t affinity) override;
    void fit_main_webview() override;
    void bring_to_foreground() override;

private:
    Host& host_;
    std::string label_;
};

// Feeds the application's own key events through the keyboard guard's hook
// where the platform's hook does not see them (the simulated machine).
void install_application_key_guard();

}  // namespace orlix
