/*
 * Counts external displays from the active display paths. When those cannot be read, it falls back
 * to the host's monitor count and then to the physical monitors behind a single monitor. A
 * laptop's count leaves out built-in panels by output type; a desktop's leaves out one active
 * output of any type.
 */
#include "display_probes.h"

#include <algorithm>
#include <array>
#include <limits>

namespace orlix::checks {
namespace {

// DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY values of built-in panels: LVDS,
// embedded DisplayPort, embedded UDI, internal.
constexpr std::array<std::uint32_t, 4> kInternalOutputTechnologies = {6, 11, 13, 0x80000000u};

bool is_internal(std::uint32_t output_technology) {
    return std::find(kInternalOutputTechnologies.begin(), kInternalOutputTechnologies.end(), output_technology) !=
           kInternalOutputTechnologies.end();
}

// Subtracts one and clamps to the uint32 range; zero stays zero rather than wrapping, so 3 gives 2
// and 0 gives 0.
std::uint32_t one_less(std::uint64_t count) {
    if (count == 0) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count - 1, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::uint32_t external_display_count(const std::vector<platform::DisplayPath>& paths, bool laptop) {
    std::uint64_t internal = 0;
    std::uint64_t external = 0;
    for (const auto& path : paths) {
        if (!(path.flags & platform::kDisplayPathActive)) continue;
        ++(is_internal(path.output_technology) ? internal : external);
    }
    // On a laptop the built-in panel is excluded by its type, so 1 internal and 2 external paths
    // give 2; a desktop drops one output of any kind, so 3 active paths also give 2.
    if (laptop) return static_cast<std::uint32_t>(std::min<std::uint64_t>(external, std::numeric_limits<std::uint32_t>::max()));
    return one_less(internal + external);
}

std::uint32_t monitor_fallback_count(std::size_t monitors,
                                     const std::vector<std::optional<std::uint32_t>>& physical_monitors) {
    if (monitors >= 2) return one_less(monitors);
    std::uint64_t physical = 0;
    // Failed per-monitor queries add 0, so a single monitor with two physical monitors behind it
    // gives 1.
    for (const auto& count : physical_monitors) physical += count.value_or(0);
    return one_less(physical);
}

std::optional<std::uint32_t> count_external_displays(platform::Platform& platform, LaptopFlag& is_laptop,
                                                     std::chrono::milliseconds chassis_deadline) {
    const auto paths = platform.displays().active_paths();
    if (!paths) return std::nullopt;
    return external_display_count(*paths, is_laptop.get_on_ui_thread(platform, chassis_deadline));
}

Result<std::uint32_t> check_external_displays(platform::Platform& platform, const MonitorListRequest& monitor_list,
                                              LaptopFlag& is_laptop) {
    if (auto count = count_external_displays(platform, is_laptop, platform::kUiThreadDeadline)) return *count;
    const auto monitors = monitor_list();
    if (!monitors) return Error{monitors.error()};
    // With two or more monitors the physical-monitor query is skipped, since the fallback reads it
    // only for zero or one monitor.
    if (*monitors >= 2) return monitor_fallback_count(*monitors, {});
    return monitor_fallback_count(*monitors, platform.displays().physical_monitor_counts());
}

}  // namespace orlix::checks
