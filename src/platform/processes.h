#pragma once
// The process list of the system-information kind: a snapshot of every
// running process, forced termination, and the program's own identity.

#include <cstdint>
#include <optional>
#include <string>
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

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // A fresh list, in the order the system yields it.
    virtual std::vector<ProcessInfo> snapshot() = 0;
    // Ends the process forcibly; false when it could not be ended.
    virtual bool terminate(std::uint32_t pid) = 0;
    virtual std::uint32_t own_pid() = 0;
    virtual std::optional<std::string> own_executable_path() = 0;
};

}  // namespace orlix::platform
