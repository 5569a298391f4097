#pragma once
// The process list of the system-information kind: a snapshot of every
// running process, forced termination, and the program's own identity.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlix::platform {

struct ProcessInfo {
    std::uint32_t pid = 0;
    // The image name with its extension and its own capitals ("TeamViewer.exe"),
    // unpaired UTF-16 surrogates replaced by U+FFFD.
    std::string name;
    // The full path of the executable, when the system lets us read it.
    std::optional<std::string> executable_path;
};

// What a forced end of an expected program came to.
enum class Termination {
    Ended,
    NotThatProcess,  // no process has the pid, or another program has it now
    Failed,          // the expected program runs under the pid but could not be ended
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // A fresh list, in the order the system yields it.
    virtual std::vector<ProcessInfo> snapshot() = 0;
    // Ends the process forcibly; false when it could not be ended.
    virtual bool terminate(std::uint32_t pid) = 0;
    // Ends the process forcibly only while the image name it runs under
    // ("TeamViewer.exe") passes `is_expected`, so that a pid the system has
    // given to another program since is left alone. This default looks the
    // pid up in a snapshot first; a platform that can read the name from the
    // process object it then ends does so instead.
    virtual Termination terminate_if_named(std::uint32_t pid,
                                           const std::function<bool(std::string_view)>& is_expected) {
        const auto processes = snapshot();
        const auto found = std::find_if(processes.begin(), processes.end(),
                                        [&](const ProcessInfo& process) { return process.pid == pid; });
        if (found == processes.end() || !is_expected(found->name)) return Termination::NotThatProcess;
        return terminate(pid) ? Termination::Ended : Termination::Failed;
    }
    virtual std::uint32_t own_pid() = 0;
    virtual std::optional<std::string> own_executable_path() = 0;
};

}  // namespace orlix::platform
