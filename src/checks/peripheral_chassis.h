#pragma once
// Whether the machine is a laptop, from its enclosure's SMBIOS chassis types.
// It decides whether keyboards are scanned for and how displays are counted.
// Kept once the probe has answered, and never refreshed: docking changes
// nothing.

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

// Runs the chassis script. None when it gave no answer: PowerShell could not
// start, was killed at its deadline, or the script failed (exited with other
// than 0).
std::optional<bool> is_laptop_chassis(platform::Platform& platform, std::chrono::milliseconds deadline);

// A boolean computed by is_laptop_chassis. Only an answer the probe gave is
// kept, for the life of the flag: a probe that hung or failed once would
// otherwise make a laptop a desktop for the whole run. Until it answers, the
// flag reads false and is asked again.
class LaptopFlag {
public:
    // For the blocking pool. Without a kept answer it waits for a
    // computation under way, else computes; a computation it waited for that
    // got no answer reads false for this call. The first caller's deadline
    // bounds each computation it runs.
    bool get(platform::Platform& platform, std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

    // For the UI thread: as get for the first computation, but once one has
    // ended without an answer it neither waits nor computes and reads false,
    // so a hanging PowerShell stalls the window once at most. The blocking
    // pool's readers go on asking.
    bool get_on_ui_thread(platform::Platform& platform,
                          std::chrono::milliseconds deadline = platform::kUiThreadDeadline);

private:
    bool read(platform::Platform& platform, std::chrono::milliseconds deadline, bool ask_again);

    std::mutex computing_;  // held across one computation
    std::mutex state_;      // guards the two below, never held across a computation
    std::optional<bool> answer_;
    unsigned ended_computations_ = 0;
};

// The process-wide flag.
inline LaptopFlag IS_LAPTOP;

}  // namespace orlix::checks
