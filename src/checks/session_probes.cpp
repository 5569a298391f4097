/*
 * Answers each question from the platform's session list, process snapshot, foreground window or a
 * PowerShell run, reading afresh on every call. The two process checks share one scan that keeps
 * each process whose lower-cased name is in a table. They differ only in that remote tools are
 * sorted and made unique afterwards.
 */
#include "session_probes.h"

#include <algorithm>

#include "session_probe_tables.h"
#include "text/text.h"

namespace orlix::checks {
namespace {

template <std::size_t N>
std::optional<std::string> name_in(const platform::ProcessInfo& process,
                                   const std::array<std::string_view, N>& table) {
    const std::string lowered = text::to_lower(process.name);
    // Names are compared whole, so "teamviewer_service.exe" does not match "teamviewer.exe".
    if (std::find(table.begin(), table.end(), lowered) == table.end()) return std::nullopt;
    return process.name;
}

template <class Filter>
std::vector<std::string> matching_processes(Platform& platform, Filter filter) {
    std::vector<std::string> names;
    // One snapshot is taken per call. Names keep the snapshot's order, and two processes with the
    // same name give it twice.
    for (const auto& process : platform.processes().snapshot()) {
        if (auto name = filter(process)) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace

// Examples: 3 active sessions give 2. 1 active with a remote own session gives 1. A failed list
// (counted as 0) with a remote own session gives 1. 2 active with a remote own session give 1.
std::uint32_t remote_session_answer(std::optional<std::uint32_t> active_sessions, bool own_session_remote) {
    const std::uint32_t n = active_sessions.value_or(0);
    const std::uint32_t beyond_first = n > 0 ? n - 1 : 0;
    return beyond_first + ((n <= 1 && own_session_remote) ? 1 : 0);
}

std::uint32_t check_remote_sessions(Platform& platform) {
    auto& sessions = platform.sessions();
    const bool remote = sessions.own_session_is_remote();
    std::optional<std::uint32_t> active;
    if (const auto listed = sessions.enumerate()) {
        // Only sessions whose state equals Active are counted; sessions in any other state are
        // not.
        active = static_cast<std::uint32_t>(std::count_if(listed->begin(), listed->end(), [](const auto& session) {
            return session.state == static_cast<std::uint32_t>(platform::SessionState::Active);
        }));
    }
    return remote_session_answer(active, remote);
}

std::optional<std::string> is_remote_tool(const platform::ProcessInfo& process) {
    return name_in(process, REMOTE_TOOL_EXECUTABLES);
}

std::optional<std::string> is_screen_reader(const platform::ProcessInfo& process) {
    return name_in(process, SCREEN_READER_EXECUTABLES);
}

std::vector<std::string> check_remote_tools(Platform& platform) {
    auto names = matching_processes(platform, is_remote_tool);
    text::sort_unique_by_bytes(names);
    return names;
}

std::vector<std::string> check_screen_readers(Platform& platform) {
    return matching_processes(platform, is_screen_reader);
}

bool output_has_tooling_marker(const std::string& standard_output) {
    return standard_output.find(kToolingMarker) != std::string::npos;
}

bool check_tooling_intact(Platform& platform, std::chrono::milliseconds deadline) {
    // Exit status and standard error do not matter: only the marker does.
    const auto run = platform::run_powershell(platform, std::string(kToolingProbeScript), deadline);
    // A run that is not ok reads false. An ok run reads true only when the marker is in its
    // output.
    return run.ok() && output_has_tooling_marker(run->standard_output);
}

bool check_is_frontmost(Platform& platform) {
    const auto owner = platform.foreground().owner_pid();
    // An unknown foreground owner reads false.
    return owner && *owner == platform.processes().own_pid();
}

}  // namespace orlix::checks
