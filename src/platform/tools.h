#pragma once
// The Windows tools the system starts, and where the platform finds them.
// Windows: by absolute path in the system directory, never through the search
// path, which the candidate controls. Linux: the simulated machine's tools.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "child_runner.h"

namespace orlix::platform {

enum class Tool { PowerShell, Reg, Cmd, Taskkill };

// "powershell", "reg", "cmd", "taskkill".
std::string_view tool_name(Tool tool);

class ToolLocations {
public:
    virtual ~ToolLocations() = default;
    // The absolute path the tool is started from. A path that does not exist
    // makes the run fail like a tool that cannot be started.
    virtual std::string path_of(Tool tool) = 0;
};

}  // namespace orlix::platform
