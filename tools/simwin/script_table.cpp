/*
 * Builds the one table of known scripts on first use from each area's adder, in a fixed order, and
 * holds the helpers those answers share. The powershell answer walks the table in that order, so
 * the first template that matches a script decides its reply.
 */
#include "script_table.h"

#include "platform/sim/machine_model.h"

namespace orlix::simwin {

const std::vector<ScriptAnswer>& known_scripts() {
    static const std::vector<ScriptAnswer> scripts = [] {
        std::vector<ScriptAnswer> all;
        add_session_probe_scripts(all);
        add_inventory_scripts(all);
        add_peripheral_scripts(all);
        add_vm_scripts(all);
        add_system_switch_scripts(all);
        add_service_scripts(all);
        return all;
    }();
    return scripts;
}

std::optional<ToolReply> stopped_by_failing_cmdlet(const nlohmann::json& machine, std::string_view cmdlet) {
    const auto failure = sim::cmdlet_failure(machine, cmdlet);
    if (!failure) return std::nullopt;
    return ToolReply{"", line(std::string(cmdlet) + " : " + *failure), 1};
}

bool match_template(std::string_view template_text, std::string_view script, std::string& data) {
    const auto hole = template_text.find("{}");
    if (hole == std::string_view::npos) {
        data.clear();
        return template_text == script;
    }
    const std::string_view before = template_text.substr(0, hole);
    const std::string_view after = template_text.substr(hole + 2);
    // The text before and after the hole must both match and may not overlap. Template "a{}b" with
    // "axyb" gives "xy", and with "ab" gives empty data.
    if (script.size() < before.size() + after.size()) return false;
    if (script.substr(0, before.size()) != before) return false;
    if (script.substr(script.size() - after.size()) != after) return false;
    data = std::string(script.substr(before.size(), script.size() - before.size() - after.size()));
    return true;
}

}  // namespace orlix::simwin
