/*
 * Reads the flags and output technology of each active display path, and counts the physical
 * monitors behind each monitor the system enumerates: one entry per monitor, in enumeration order,
 * from a callback that appends to a vector passed as its LPARAM.
 */
#include <windows.h>
#include <physicalmonitorenumerationapi.h>

#include "windows_platform.h"

namespace orlix::platform::windows {
namespace {

BOOL CALLBACK count_physical_monitors(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* counts = reinterpret_cast<std::vector<std::optional<std::uint32_t>>*>(data);
    DWORD count = 0;
    if (GetNumberOfPhysicalMonitorsFromHMONITOR(monitor, &count)) {
        counts->push_back(static_cast<std::uint32_t>(count));
    } else {
        // A monitor whose count cannot be read still gets an entry, so positions stay aligned with
        // the enumeration.
        counts->push_back(std::nullopt);
    }
    return TRUE;
}

}  // namespace

std::optional<std::vector<DisplayPath>> WindowsDisplays::active_paths() {
    UINT32 path_count = 0;
    UINT32 mode_count = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<DisplayPath> result;
    // Zero active paths answers an empty list rather than none.
    if (path_count == 0) return result;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(), nullptr) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The query updates path_count, and only that many paths are read.
    for (UINT32 i = 0; i < path_count; ++i) {
        result.push_back(DisplayPath{paths[i].flags, static_cast<std::uint32_t>(paths[i].targetInfo.outputTechnology)});
    }
    return result;
}

std::vector<std::optional<std::uint32_t>> WindowsDisplays::physical_monitor_counts() {
    std::vector<std::optional<std::uint32_t>> counts;
    EnumDisplayMonitors(nullptr, nullptr, count_physical_monitors, reinterpret_cast<LPARAM>(&counts));
    return counts;
}

}  // namespace orlix::platform::windows
