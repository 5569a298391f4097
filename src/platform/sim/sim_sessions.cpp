/*
 * Answers session and foreground-window questions from the simulated machine's JSON. Under
 * "sessions" are a flag for a remote own session, a flag that makes enumeration fail, and a list
 * of entries with an id and a state given as a name or a number. The foreground window's owner
 * goes through process_pid as process entries do.
 */
#include <unistd.h>

#include <array>
#include <string_view>

#include "machine_model.h"
#include "sim_platform.h"

namespace orlix::sim {
namespace {

constexpr std::array<std::string_view, 10> kStateNames = {
    "Active", "Connected", "ConnectQuery", "Shadow", "Disconnected", "Idle", "Listen", "Reset", "Down", "Init"};

// A state name maps to its position in kStateNames, so "Disconnected" gives 4; any other value is
// left to read_u32.
std::optional<std::uint32_t> session_state(const json& state) {
    if (state.is_string()) {
        for (std::size_t i = 0; i < kStateNames.size(); ++i) {
            if (state.get_ref<const std::string&>() == kStateNames[i]) return static_cast<std::uint32_t>(i);
        }
    }
    return read_u32(state);
}

}  // namespace

bool SimTerminalSessions::own_session_is_remote() {
    auto machine = machine_.read();
    return machine && member(member(*machine, "sessions"), "own_session_remote") == true;
}

std::optional<std::vector<SessionInfo>> SimTerminalSessions::enumerate() {
    auto machine = machine_.read();
    if (!machine) return std::nullopt;
    const json& sessions = member(*machine, "sessions");
    if (member(sessions, "enumeration_fails") == true) return std::nullopt;
    const json& listed = member(sessions, "list");
    if (!listed.is_array()) return std::nullopt;
    std::vector<SessionInfo> infos;
    for (const auto& session : listed) {
        SessionInfo info;
        info.id = read_u32(member(session, "id")).value_or(0);
        // An entry without a usable state counts as Down; one without an id gets id 0.
        info.state = session_state(member(session, "state")).value_or(static_cast<std::uint32_t>(SessionState::Down));
        infos.push_back(info);
    }
    return infos;
}

std::optional<std::uint32_t> SimForegroundWindow::owner_pid() {
    auto machine = machine_.read();
    if (!machine) return std::nullopt;
    const json& window = member(*machine, "foreground_window");
    if (!window.is_object()) return std::nullopt;
    const json& owner = member(window, "owner_pid");
    if (owner.is_null()) return 0u;  // the owner cannot be read
    // The owner is wrapped as a pid member so that process_pid reads it as it reads a process
    // entry.
    return process_pid(json{{"pid", owner}}, static_cast<std::uint32_t>(::getpid()));
}

}  // namespace orlix::sim
