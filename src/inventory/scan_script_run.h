#pragma once
// How the scans read one of their PowerShell runs. A scan that could not see
// must never answer as if it had seen a clean machine, nor count what it
// could not check against the candidate: a run killed at its deadline, or a
// failed run whose output the scan would read as a finding, makes the scan
// answer why instead.

#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/platform.h"

namespace orlix {

// What a scan makes of PowerShell that cannot be started at all.
enum class WhenNotStarted {
    NothingSeen,  // empty output: the machine has no such tool to look with
    Fails,
};

// Runs the script, killed at `deadline`, and answers its standard output, or
// `failure` followed by ": " and the cause: a run killed at its deadline or
// one that exited with another status than 0 is never read.
Result<std::string> run_scan_script(platform::Platform& platform, const std::string& script,
                                    std::chrono::milliseconds deadline, WhenNotStarted not_started,
                                    std::string_view failure);

// The lines a scan reads: blank lines and PowerShell's warning lines left
// out, the rest trimmed. Every one of them must be a line of the script's
// own form; one that is not means output that cannot be read.
std::vector<std::string_view> scan_output_lines(std::string_view output);

// `failure` followed by ": " and why: the output could not be read.
Error unreadable_output(std::string_view failure);

// The rows of a scan's output, one per line read by `parse` (which answers
// an optional row); a single line it cannot read makes the output unreadable.
template <typename Parse>
auto parse_scan_rows(std::string_view output, Parse parse, std::string_view failure)
    -> Result<std::vector<typename std::invoke_result_t<Parse, std::string_view>::value_type>> {
    std::vector<typename std::invoke_result_t<Parse, std::string_view>::value_type> rows;
    for (const auto line : scan_output_lines(output)) {
        auto row = parse(line);
        if (!row) return unreadable_output(failure);
        rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace orlix
