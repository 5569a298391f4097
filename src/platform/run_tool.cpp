/*
 * Runs the platform's command-line tools as hidden children with a deadline. The executable path
 * comes from the platform's tool locations. A PowerShell script is first turned into arguments,
 * and if that fails the error is returned without starting anything.
 */
#include "platform.h"
#include "powershell_command.h"

namespace orlix::platform {

std::string_view tool_name(Tool tool) {
    switch (tool) {
        case Tool::PowerShell: return "powershell";
        case Tool::Reg: return "reg";
        case Tool::Cmd: return "cmd";
        case Tool::Taskkill: return "taskkill";
    }
    return "";
}

Result<ChildExit> run_tool(Platform& platform, Tool tool, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds deadline) {
    return run_hidden_child(platform.tools().path_of(tool), arguments, deadline);
}

std::string exit_status_text(Tool tool, const ChildExit& run) {
    // A run with no exit code gets its own text, such as "reg ended without an exit status";
    // otherwise the text reads like "reg exited with status 1".
    if (!run.exit_code) return std::string(tool_name(tool)) + " ended without an exit status";
    return std::string(tool_name(tool)) + " exited with status " + std::to_string(*run.exit_code);
}

Result<ChildExit> run_powershell(Platform& platform, const std::string& script, std::chrono::milliseconds deadline) {
    auto arguments = powershell_arguments(script);
    if (!arguments) return Error{arguments.error()};
    return run_tool(platform, Tool::PowerShell, *arguments, deadline);
}

}  // namespace orlix::platform
