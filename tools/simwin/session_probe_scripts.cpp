// The tooling probe's script.

#include "script_table.h"

namespace orlix::simwin {

// Answers the probe by printing exactly the text the script writes, with a line end, and exiting
// 0; the machine is not read.
void add_session_probe_scripts(std::vector<ScriptAnswer>& scripts) {
    scripts.push_back({"Write-Output 'HALVANE_OK_ORLIX'", [](ToolContext&, const std::string&) {
                           return ToolReply{line("HALVANE_OK_ORLIX"), "", 0};
                       }});
}

}  // namespace orlix::simwin
