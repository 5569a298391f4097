#pragma once
// Where the simulated machine lives: its JSON file (ORLIX_SIM_MACHINE) and the
// folder of its fake tools (ORLIX_SIM_TOOLS_DIR). The defaults are baked in
// at build time: the build tree's copy of the committed default machine, and
// the folder the build installs the fake tools into.

#include <string>

namespace orlix::sim {

inline constexpr const char* kMachineVariable = "ORLIX_SIM_MACHINE";
inline constexpr const char* kToolsDirVariable = "ORLIX_SIM_TOOLS_DIR";
inline constexpr const char* kCallLogVariable = "ORLIX_SIM_CALL_LOG";

struct SimSettings {
    std::string machine_path;
    std::string tools_dir;

    static SimSettings from_environment();
};

// The call log of the fake tools: ORLIX_SIM_CALL_LOG, else the machine path
// followed by ".calls.jsonl".
std::string call_log_path(const std::string& machine_path);

}  // namespace orlix::sim
