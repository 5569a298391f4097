#pragma once
// The window layer as kiosk mode uses it: each operation succeeds or gives
// the layer's error text. The host implements it on the UI thread.

#include <chrono>
#include <functional>
#include <optional>

#include "core/result.h"

namespace orlix::kiosk {

struct MonitorArea {
    int x = 0, y = 0, width = 0, height = 0;  // physical pixels
};

class KioskWindow {
public:
    virtual ~KioskWindow() = default;
    virtual Status set_focus() = 0;
    virtual Status set_content_protected(bool on) = 0;
    virtual Status set_decorations(bool on) = 0;
    virtual Status set_always_on_top(bool on) = 0;
    virtual Status set_resizable(bool on) = 0;
    // The monitor that holds the window, or none.
    virtual Result<std::optional<MonitorArea>> current_monitor() = 0;
    virtual Status set_physical_position(int x, int y) = 0;
    virtual Status set_physical_size(int width, int height) = 0;
    virtual Status set_logical_size(int width, int height) = 0;
    virtual Status center() = 0;
    // SetWindowDisplayAffinity on the native handle; skipped without one.
    virtual void set_display_affinity(std::uint32_t affinity) = 0;
    // Makes web view "main" fill window "main"; nothing when either is missing.
    virtual void fit_main_webview() = 0;
    // The foreground steps of force_focus on the native handle.
    virtual void bring_to_foreground() = 0;
};

inline constexpr std::uint32_t kExcludeFromCapture = 0x11;  // WDA_EXCLUDEFROMCAPTURE
inline constexpr auto kKioskFocusPause = std::chrono::milliseconds(300);
inline constexpr int kRestoredWidth = 640, kRestoredHeight = 720;

class KeyboardGuard;

using Sleep = std::function<void(std::chrono::milliseconds)>;

Status enter_kiosk_mode(KioskWindow& window, KeyboardGuard& guard, const Sleep& sleep);
Status exit_kiosk_mode(KioskWindow& window, KeyboardGuard& guard);
Status force_focus(KioskWindow& window);
Status set_content_protection(KioskWindow& window, bool enabled);

}  // namespace orlix::kiosk
