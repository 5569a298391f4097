/*
 * Reads and edits the simulated machine's process list, the JSON array under "processes" that
 * machine_ reads and updates. snapshot copies each entry's pid, name and string path; terminate
 * erases one entry inside an update. The client's own pid always comes from getpid, while its
 * executable path is read from the entry self_process finds.
 */
#include <unistd.h>

#include "machine_model.h"
#include "sim_platform.h"

namespace orlix::sim {
namespace {

std::uint32_t client_pid() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace

std::vector<ProcessInfo> SimProcessTable::snapshot() {
    std::vector<ProcessInfo> processes;
    auto machine = machine_.read();
    // An unreadable machine or a missing list gives an empty snapshot, not an error.
    if (!machine) return processes;
    const json& listed = member(*machine, "processes");
    if (!listed.is_array()) return processes;
    for (const auto& process : listed) {
        ProcessInfo info;
        info.pid = process_pid(process, client_pid());
        info.name = text_member(process, "name");
        const json& path = member(process, "path");
        if (path.is_string()) info.executable_path = path.get<std::string>();
        processes.push_back(std::move(info));
    }
    return processes;
}

bool SimProcessTable::terminate(std::uint32_t pid) {
    // The client never ends itself: its own pid is refused before the machine is touched.
    if (pid == client_pid()) return false;
    bool ended = false;
    const auto status = machine_.update([&](json& machine) {
        json& processes = machine["processes"];
        if (!processes.is_array()) return;
        for (auto it = processes.begin(); it != processes.end(); ++it) {
            if (process_pid(*it, client_pid()) != pid) continue;
            // A protected entry stays in place, so ended stays false and the call reports false.
            if (member(*it, "protected") == true) return;
            processes.erase(it);
            ended = true;
            return;
        }
    });
    return status.ok() && ended;
}

std::uint32_t SimProcessTable::own_pid() { return client_pid(); }

std::optional<std::string> SimProcessTable::own_executable_path() {
    auto machine = machine_.read();
    if (!machine) return std::nullopt;
    const json* self = self_process(*machine);
    if (!self) return std::nullopt;
    const json& path = member(*self, "path");
    if (!path.is_string()) return std::nullopt;
    return path.get<std::string>();
}

}  // namespace orlix::sim
