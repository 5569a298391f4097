#pragma once
// What the client does to its own top-level window beyond the web-view
// framework's window layer.

#include <cstdint>

namespace orlix::platform {

inline constexpr std::uint32_t kDisplayAffinityNone = 0x0;                // WDA_NONE
inline constexpr std::uint32_t kDisplayAffinityExcludeFromCapture = 0x11;  // WDA_EXCLUDEFROMCAPTURE

class WindowControl {
public:
    virtual ~WindowControl() = default;
    // SetWindowDisplayAffinity on the native window; the outcome is not
    // reported.
    virtual void set_display_affinity(std::uintptr_t native_window, std::uint32_t affinity) = 0;
    // Pulls the window to the foreground, also over another process's window:
    // attach to the foreground thread's input, restore, set it foreground,
    // bring it to the top, detach. Outcomes are not reported.
    virtual void bring_to_foreground(std::uintptr_t native_window) = 0;
};

}  // namespace orlix::platform
