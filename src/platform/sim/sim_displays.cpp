/*
 * Answers the display and CPU queries of the simulated machine from its file on each call: display
 * paths with their flags and output technology, the physical monitor count per monitor, and cpuid
 * registers by leaf. Missing or unreadable values fall back to defaults. The exception is
 * active_paths, which gives none for an unreadable file or "config_fails".
 */
#include <array>
#include <string_view>
#include <utility>

#include "machine_model.h"
#include "sim_platform.h"

namespace orlix::sim {
namespace {

// DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY values by readable name.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 12> kTechnologies = {{
    {"other", 0xFFFFFFFFu},
    {"hd15", 0},
    {"svideo", 1},
    {"dvi", 4},
    {"hdmi", 5},
    {"lvds", 6},
    {"displayport_external", 10},
    {"displayport_embedded", 11},
    {"udi_external", 12},
    {"udi_embedded", 13},
    {"miracast", 15},
    {"internal", 0x80000000u},
}};

std::uint32_t output_technology(const json& value) {
    if (value.is_string()) {
        for (const auto& [name, code] : kTechnologies) {
            if (value.get_ref<const std::string&>() == name) return code;
        }
    }
    // -1 is accepted as the 0xFFFFFFFF of "other", since read_u32 refuses negatives. An unknown
    // name such as "vga" also ends at 0xFFFFFFFF.
    if (value.is_number_integer() && value.get<std::int64_t>() == -1) return 0xFFFFFFFFu;
    return read_u32(value).value_or(0xFFFFFFFFu);
}

}  // namespace

std::optional<std::vector<DisplayPath>> SimDisplays::active_paths() {
    auto machine = machine_.read();
    if (!machine) return std::nullopt;
    const json& display = member(*machine, "display");
    if (member(display, "config_fails") == true) return std::nullopt;
    std::vector<DisplayPath> paths;
    const json& listed = member(display, "paths");
    // A missing or non-array list is an empty configuration, not a failure.
    if (!listed.is_array()) return paths;
    for (const auto& path : listed) {
        DisplayPath entry;
        // A path without readable flags defaults to kDisplayPathActive.
        entry.flags = read_u32(member(path, "flags")).value_or(kDisplayPathActive);
        entry.output_technology = output_technology(member(path, "output_technology"));
        paths.push_back(entry);
    }
    return paths;
}

std::vector<std::optional<std::uint32_t>> SimDisplays::physical_monitor_counts() {
    std::vector<std::optional<std::uint32_t>> counts;
    auto machine = machine_.read();
    if (!machine) return counts;
    const json& monitors = member(member(*machine, "display"), "monitors");
    if (!monitors.is_array()) return counts;
    // A monitor without a readable count keeps its place as none, so the entries line up with the
    // listed monitors.
    for (const auto& monitor : monitors) counts.push_back(read_u32(member(monitor, "physical_monitors")));
    return counts;
}

CpuidRegisters SimCpu::cpuid(std::uint32_t leaf, std::uint32_t /*subleaf*/) {
    CpuidRegisters registers;
    auto machine = machine_.read();
    if (!machine) return registers;
    const json& leaves = member(*machine, "cpuid");
    if (!leaves.is_object()) return registers;
    for (const auto& [key, value] : leaves.items()) {
        // Keys may be decimal or hex text, so "1" and "0x1" both match leaf 1. The subleaf is
        // ignored, the first match wins, and an unlisted leaf returns the registers as
        // default-constructed.
        if (read_u32(json(key)) != leaf) continue;
        registers.eax = read_u32(member(value, "eax")).value_or(0);
        registers.ebx = read_u32(member(value, "ebx")).value_or(0);
        registers.ecx = read_u32(member(value, "ecx")).value_or(0);
        registers.edx = read_u32(member(value, "edx")).value_or(0);
        break;
    }
    return registers;
}

}  // namespace orlix::sim
