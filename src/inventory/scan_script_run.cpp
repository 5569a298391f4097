/*
 * Runs scan scripts through platform::run_powershell and filters their output into the lines a
 * scan parses. Every failure is returned by scan_failed as "failure: cause", so each scan reports
 * one uniform message.
 */
#include "scan_script_run.h"

#include <utility>

#include "platform/powershell_warnings.h"
#include "text/text.h"

namespace orlix {
namespace {

Error scan_failed(std::string_view failure, const std::string& cause) {
    return Error{std::string(failure) + ": " + cause};
}

}  // namespace

Result<std::string> run_scan_script(platform::Platform& platform, const std::string& script,
                                    std::chrono::milliseconds deadline, WhenNotStarted not_started,
                                    std::string_view failure) {
    auto run = platform::run_powershell(platform, script, deadline);
    if (!run.ok()) {
        // Under NothingSeen, any run error except a deadline kill yields empty output, which
        // parses to no rows; under Fails, every error is reported.
        if (not_started == WhenNotStarted::NothingSeen && !platform::was_killed_at_deadline(run.error()))
            return std::string();
        return scan_failed(failure, run.error());
    }
    // A non-zero exit is reported with its status text, even when standard output was written.
    if (!run->exited_with(0))
        return scan_failed(failure, platform::exit_status_text(platform::Tool::PowerShell, *run));
    return std::move(run->standard_output);
}

std::vector<std::string_view> scan_output_lines(std::string_view output) {
    std::vector<std::string_view> lines;
    for (const auto line : text::split_lines(output)) {
        const auto trimmed = text::trim(line);
        // The kept lines are views into `output`, so `output` must outlive them.
        if (!trimmed.empty() && !platform::is_powershell_warning_line(trimmed)) lines.push_back(trimmed);
    }
    return lines;
}

Error unreadable_output(std::string_view failure) { return scan_failed(failure, "its output could not be read"); }

}  // namespace orlix
