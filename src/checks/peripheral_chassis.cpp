/*
 * Decides whether the machine is a laptop from the chassis types a PowerShell script prints, and
 * caches that answer in LaptopFlag. Only one computation runs at a time under computing_, while
 * state_ guards the cached answer and the count of ended computations.
 */
#include "peripheral_chassis.h"

#include <algorithm>
#include <array>
#include <limits>

#include "peripheral_output_lines.h"
#include "peripheral_scripts.h"

namespace orlix::checks {
namespace {

constexpr std::array<std::uint32_t, 6> kLaptopChassisTypes = {8, 9, 10, 14, 31, 32};

}  // namespace

std::optional<std::uint32_t> parse_chassis_type(std::string_view line) {
    if (!line.empty() && line.front() == '+') line.remove_prefix(1);
    if (line.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : line) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so an over-long number is rejected before value can overflow
        // 64 bits; one leading + is allowed, a minus sign or a space is not.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool chassis_output_is_laptop(std::string_view standard_output) {
    for (const auto line : probe_output_lines(standard_output)) {
        const auto type = parse_chassis_type(line);
        if (type && std::find(kLaptopChassisTypes.begin(), kLaptopChassisTypes.end(), *type) != kLaptopChassisTypes.end())
            return true;
    }
    return false;
}

std::optional<bool> is_laptop_chassis(platform::Platform& platform, std::chrono::milliseconds deadline) {
    const auto run = platform::run_powershell(platform, std::string(kChassisTypesScript), deadline);
    if (!run || !run->exited_with(0)) return std::nullopt;
    return chassis_output_is_laptop(run->standard_output);
}

bool LaptopFlag::get(platform::Platform& platform, std::chrono::milliseconds deadline) {
    return read(platform, deadline, true);
}

bool LaptopFlag::get_on_ui_thread(platform::Platform& platform, std::chrono::milliseconds deadline) {
    return read(platform, deadline, false);
}

bool LaptopFlag::read(platform::Platform& platform, std::chrono::milliseconds deadline, bool ask_again) {
    std::unique_lock state(state_);
    if (answer_) return *answer_;
    // The UI-thread path never starts a second computation after one has ended without an answer;
    // it reports false instead.
    if (!ask_again && ended_computations_ > 0) return false;
    const unsigned ended_before = ended_computations_;
    state.unlock();

    const std::lock_guard computing(computing_);
    // Rechecked after taking computing_, because another caller may have finished a computation
    // while this one waited.
    state.lock();
    if (answer_) return *answer_;
    if (ended_computations_ != ended_before) return false;  // the one waited for got no answer
    state.unlock();

    const auto answer = is_laptop_chassis(platform, deadline);
    state.lock();
    // A failed run is counted but not cached, so a later get() may ask again, while callers that
    // waited for it see false.
    ++ended_computations_;
    if (answer) answer_ = answer;
    return answer.value_or(false);
}

}  // namespace orlix::checks
