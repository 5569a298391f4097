#pragma once
// How many external displays are attached: on a laptop the active outputs
// that are not built-in panels, on a desktop all active outputs but one.
// check_external_displays runs on the UI thread inside the dispatcher, so it
// uses only system calls and one request to the host; the exception is the
// first computation of IS_LAPTOP, whose PowerShell child it then waits for
// (never a second one: see LaptopFlag::get_on_ui_thread).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/result.h"
#include "peripheral_chassis.h"
#include "platform/platform.h"

namespace orlix::checks {

// The number of the host's monitors, asked through the calling window; the
// error is the host's.
using MonitorListRequest = std::function<Result<std::size_t>()>;

// The count from the display configuration; when it cannot be read, from the
// host's monitor list and then from the physical monitors. Fails only when
// the monitor list is needed and fails.
Result<std::uint32_t> check_external_displays(platform::Platform& platform, const MonitorListRequest& monitor_list,
                                              LaptopFlag& is_laptop = IS_LAPTOP);

// The count from the active display paths, reading the flag as the UI thread
// does; none when the display configuration cannot be read.
std::optional<std::uint32_t> count_external_displays(platform::Platform& platform, LaptopFlag& is_laptop,
                                                     std::chrono::milliseconds chassis_deadline);

// The parts, for tests.

// The answer for these paths: only active ones count; LVDS, embedded
// DisplayPort, embedded UDI and internal outputs are built in.
std::uint32_t external_display_count(const std::vector<platform::DisplayPath>& paths, bool laptop);

// The answer without a display configuration: one less than the monitors
// when there are two or more, else one less than the physical monitors
// behind them (a failed query counts 0), never below 0.
std::uint32_t monitor_fallback_count(std::size_t monitors,
                                     const std::vector<std::optional<std::uint32_t>>& physical_monitors);

}  // namespace orlix::checks
