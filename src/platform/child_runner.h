#pragma once
// The hidden child-process runner: starts a program with an argument list, no
// console window and an empty standard input, captures standard output and
// standard error concurrently (a child that fills one pipe never blocks on
// the other), and waits for it to exit, but never past its deadline. At the
// deadline the child and everything it started are killed and the call fails
// like a tool that could not run: probes started every monitor cycle must not
// pile up hung children.
//
// On Windows the child starts with the tools' environment, built from the
// system's own values (tool_environment.h), never with the client's, which
// the candidate sets. On Linux it gets the client's: the simulated machine's
// tools are programs of this build, which find their machine through it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace orlix::platform {

// Deadline of a child run on the blocking pool.
inline constexpr std::chrono::milliseconds kBlockingPoolDeadline{25'000};
// Deadline of the short tools (reg, cmd) that run on the UI thread.
inline constexpr std::chrono::milliseconds kUiThreadDeadline{10'000};

struct ChildExit {
    // The exit code, or none when the child ended without one (killed by a
    // signal on Linux).
    std::optional<int> exit_code;
    // Both streams decoded as UTF-8, invalid sequences replaced by U+FFFD;
    // on Windows, reg.exe's and taskkill.exe's from the OEM code page they
    // write in.
    std::string standard_output;
    std::string standard_error;

    bool exited_with(int code) const { return exit_code && *exit_code == code; }
};

// The error text is the system's own description when the child cannot be
// started, or the deadline text when it was killed.
Result<ChildExit> run_hidden_child(const std::string& program_path, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds deadline);

// The error text of a child killed at its deadline.
std::string deadline_passed_text(const std::string& program_path, std::chrono::milliseconds deadline);

// Whether a failed run's error text is that of a child killed at its deadline
// (it started but could not finish), not that of one that could not start.
bool was_killed_at_deadline(std::string_view error_text);

// The client is closing: kills every child a run is waiting for and refuses
// to start new ones. Those runs fail with the closing text; nobody is left to
// read their answers, and none may hold the process up until its deadline.
void end_running_children();

// True once end_running_children has been called.
bool client_closing();

// "the client is closing".
std::string client_closing_text();

}  // namespace orlix::platform
