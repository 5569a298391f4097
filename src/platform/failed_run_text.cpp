#include "platform.h"
#include "text/text.h"

namespace orlix::platform {

std::string failed_run_text(Tool tool, const ChildExit& run) {
    const auto error_output = text::trim(run.standard_error);
    if (!error_output.empty()) return std::string(error_output);
    if (!run.exit_code) return std::string(tool_name(tool)) + " ended without an exit status";
    return std::string(tool_name(tool)) + " exited with status " + std::to_string(*run.exit_code);
}

}  // namespace orlix::platform
