#pragma once
// How the scans read one of their PowerShell runs. A scan that could not see
// must never answer as if it had seen a clean machine, nor count what it
// could not check against the candidate: a run killed at its deadline, or a
// failed run whose output the scan would read as a finding, makes the scan
// answer why instead.

#include <chrono>
#include <string>
#include <string_view>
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

}  // namespace orlix
