#pragma once
// Display configuration and monitors.

#include <cstdint>
#include <optional>
#include <vector>

namespace orlix::platform {

inline constexpr std::uint32_t kDisplayPathActive = 0x1;  // DISPLAYCONFIG_PATH_ACTIVE

struct DisplayPath {
    std::uint32_t flags = 0;
    // DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY of the target, as its raw bits
    // (0xFFFFFFFF is "other", 0x80000000 "internal").
    std::uint32_t output_technology = 0;
};

class Displays {
public:
    virtual ~Displays() = default;
    // The paths of QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS); none when the
    // configuration cannot be read.
    virtual std::optional<std::vector<DisplayPath>> active_paths() = 0;
    // For each display monitor (EnumDisplayMonitors), its number of physical
    // monitors, or none when that query fails.
    virtual std::vector<std::optional<std::uint32_t>> physical_monitor_counts() = 0;
};

}  // namespace orlix::platform
