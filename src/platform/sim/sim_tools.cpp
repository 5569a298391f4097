/*
 * Gives each tool's path in the fake tools folder, or a path under its "missing" subfolder when
 * the machine sets that tool's fault mode to missing.
 */
#include "machine_model.h"
#include "sim_platform.h"

namespace orlix::sim {

std::string SimToolLocations::path_of(Tool tool) {
    const std::string name(tool_name(tool));
    if (auto machine = machine_.read()) {
        const json fault = tool_fault(*machine, name);
        if (!fault.is_null() && fault["mode"] == "missing") return tools_dir_ + "/missing/" + name;
    }
    return tools_dir_ + "/" + name;
}

}  // namespace orlix::sim
