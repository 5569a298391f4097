#pragma once
// The scripts the fake PowerShell knows, each recognised by its exact text.
// Data that the system puts into a script (a path list, a name) is the one
// part that may vary: it stands where the template has "{}" and is handed to
// the answer. The texts are kept here, apart from the system's own copies, so
// that a script that drifts from what the real machine was checked with fails
// its tests instead of being answered.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool_reply.h"

namespace orlix::simwin {

struct ScriptAnswer {
    std::string_view template_text;  // with at most one "{}"
    std::function<ToolReply(ToolContext&, const std::string& data)> answer;
};

// Every known script, gathered from the per-area tables.
const std::vector<ScriptAnswer>& known_scripts();

// The scripts of each area; a later area adds its own function here.
void add_session_probe_scripts(std::vector<ScriptAnswer>& scripts);
void add_inventory_scripts(std::vector<ScriptAnswer>& scripts);
void add_peripheral_scripts(std::vector<ScriptAnswer>& scripts);
void add_vm_scripts(std::vector<ScriptAnswer>& scripts);
void add_system_switch_scripts(std::vector<ScriptAnswer>& scripts);
void add_service_scripts(std::vector<ScriptAnswer>& scripts);

// The strings of a list of PowerShell single-quoted literals joined by ",";
// none when PowerShell would not parse it as such.
std::optional<std::vector<std::string>> read_single_quoted_list(std::string_view list);

// A fact of the file at `path` (its "signature", its version names): the file
// entry's member, else that of a process running from it; null when neither
// has one.
const nlohmann::json& file_fact(const nlohmann::json& machine, const std::string& path, std::string_view name);

// A script that lists with `cmdlet` and -ErrorAction Stop, on a machine where
// that cmdlet fails: it stops there with the cmdlet's error on standard error
// and exit status 1, as powershell -Command ends on a terminating error.
// None while the cmdlet works.
std::optional<ToolReply> stopped_by_failing_cmdlet(const nlohmann::json& machine, std::string_view cmdlet);

// The data a script carries in place of "{}", or false when it is not this
// template.
bool match_template(std::string_view template_text, std::string_view script, std::string& data);

}  // namespace orlix::simwin
