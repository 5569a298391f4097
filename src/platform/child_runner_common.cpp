#include "child_runner.h"

namespace orlix::platform {

std::string deadline_passed_text(const std::string& program_path, std::chrono::milliseconds deadline) {
    return program_path + " did not finish within " + std::to_string(deadline.count()) + " ms and was killed";
}

}  // namespace orlix::platform
