/*
 * Returns a failed run's error output, trimmed, and falls back to the exit-status text when that
 * output is empty.
 */
#include "platform.h"
#include "text/text.h"

namespace orlix::platform {

std::string failed_run_text(Tool tool, const ChildExit& run) {
    const auto error_output = text::trim(run.standard_error);
    if (!error_output.empty()) return std::string(error_output);
    return exit_status_text(tool, run);
}

}  // namespace orlix::platform
