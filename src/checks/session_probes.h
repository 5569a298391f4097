#pragma once
// Five questions about the machine for the set-up wizard and the exam
// monitor: remote sessions, remote-control tools, screen readers, whether the
// PowerShell tooling works, and whether the exam window is in front. None
// keeps state or changes the machine, and none fails: a failing system call
// or tool gives the negative answer.
//
// Thread classes of the commands:
//   check_remote_sessions, check_remote_tools, check_screen_readers,
//   check_tooling_intact  - a task whose body runs on the blocking pool;
//   check_is_frontmost    - on the UI thread, inside the dispatcher.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orlix::checks {

using platform::Platform;

// Active sessions beyond the first, or 1 when there is at most one and the
// own session is itself remote.
std::uint32_t check_remote_sessions(Platform& platform);

// Names of running remote-control tools, in their own capitals, sorted by
// bytes, each once.
std::vector<std::string> check_remote_tools(Platform& platform);

// Names of running screen readers in process-list order, once per process.
std::vector<std::string> check_screen_readers(Platform& platform);

// Whether a one-line PowerShell script's marker arrived on its output.
bool check_tooling_intact(Platform& platform,
                          std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// Whether the foreground window belongs to this process (any of its windows).
bool check_is_frontmost(Platform& platform);

// The parts, for tests and reuse.

// The session answer for n active sessions: (n - 1, not below 0) + (1 when
// n <= 1 and the own session is remote). A failed enumeration counts as 0.
std::uint32_t remote_session_answer(std::optional<std::uint32_t> active_sessions, bool own_session_remote);

// The process's name with its own capitals when its lower-cased name is one
// of the table's; none otherwise.
std::optional<std::string> is_remote_tool(const platform::ProcessInfo& process);
std::optional<std::string> is_screen_reader(const platform::ProcessInfo& process);

// Whether standard output holds the marker anywhere.
bool output_has_tooling_marker(const std::string& standard_output);

}  // namespace orlix::checks
