#pragma once
// Whether the machine is a laptop, from its enclosure's SMBIOS chassis types.
// It decides whether keyboards are scanned for and how displays are counted.
// Computed once per process and never refreshed: docking changes nothing.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace orlix::checks {

// An unsigned 32-bit decimal: an optional "+" and digits only.
std::optional<std::uint32_t> parse_chassis_type(std::string_view line);

// Whether a line of the chassis script's output is a laptop type (Portable,
// Laptop, Notebook, Sub Notebook, Convertible, Detachable).
bool chassis_output_is_laptop(std::string_view standard_output);

// Runs the chassis script; false when PowerShell cannot run it.
bool is_laptop_chassis(platform::Platform& platform, std::chrono::milliseconds deadline);

// A boolean computed by is_laptop_chassis on first use. Readers that come
// while it is computed wait for it.
class LaptopFlag {
public:
    // The first caller's deadline bounds the one computation.
    bool get(platform::Platform& platform, std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

private:
    std::once_flag computed_;
    bool laptop_ = false;
};

// The process-wide flag.
inline LaptopFlag IS_LAPTOP;

}  // namespace orlix::checks
