/*
 * Picks the simulated machine's file, its fake tools' folder and their call log from environment
 * variables, falling back to paths fixed at build time.
 */
#include "sim_settings.h"

#include <cstdlib>

#ifndef ORLIX_SIM_DEFAULT_MACHINE
#error "ORLIX_SIM_DEFAULT_MACHINE must name the build tree's default machine file"
#endif
#ifndef ORLIX_SIM_DEFAULT_TOOLS_DIR
#error "ORLIX_SIM_DEFAULT_TOOLS_DIR must name the build tree's fake tool folder"
#endif

namespace orlix::sim {
namespace {

std::string variable_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both take the fallback.
    return (value && *value) ? std::string(value) : std::string(fallback);
}

}  // namespace

SimSettings SimSettings::from_environment() {
    return SimSettings{variable_or(kMachineVariable, ORLIX_SIM_DEFAULT_MACHINE),
                       variable_or(kToolsDirVariable, ORLIX_SIM_DEFAULT_TOOLS_DIR)};
}

std::string call_log_path(const std::string& machine_path) {
    // For a machine at "/tmp/m.json" the default log is "/tmp/m.json.calls.jsonl".
    return variable_or(kCallLogVariable, (machine_path + ".calls.jsonl").c_str());
}

}  // namespace orlix::sim
