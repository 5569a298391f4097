#include "child_runner.h"

namespace orlix::platform {
namespace {

constexpr std::string_view kDidNotFinish = " did not finish within ";
constexpr std::string_view kWasKilled = " ms and was killed";

}  // namespace

std::string deadline_passed_text(const std::string& program_path, std::chrono::milliseconds deadline) {
    return program_path + std::string(kDidNotFinish) + std::to_string(deadline.count()) + std::string(kWasKilled);
}

bool was_killed_at_deadline(std::string_view error_text) {
    return error_text.size() >= kWasKilled.size() &&
           error_text.substr(error_text.size() - kWasKilled.size()) == kWasKilled &&
           error_text.find(kDidNotFinish) != std::string_view::npos;
}

}  // namespace orlix::platform
