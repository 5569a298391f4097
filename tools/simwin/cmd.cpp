// cmd.exe: only "[/D] /C start <target>" is understood; the opened target is
// recorded in the machine's "opened_uris". /D (no AutoRun commands) changes
// nothing here: this machine has none.

#include "platform/sim/machine_model.h"
#include "text/text.h"
#include "tool_reply.h"

namespace orlix::simwin {

ToolReply run_cmd(ToolContext& context, const std::vector<std::string>& given) {
    const bool no_autorun = !given.empty() && text::to_upper(given[0]) == "/D";
    const std::vector<std::string> arguments(given.begin() + (no_autorun ? 1 : 0), given.end());
    if (arguments.size() == 3 && text::to_upper(arguments[0]) == "/C" && text::to_lower(arguments[1]) == "start") {
        const auto status = context.machine.update([&](sim::json& machine) {
            sim::json& opened = machine["opened_uris"];
            if (!opened.is_array()) opened = sim::json::array();
            opened.push_back(arguments[2]);
        });
        if (status) return ToolReply{};
        return ToolReply{"", line("Access is denied."), 1};
    }
    const std::string command = arguments.size() > 1 ? arguments[1] : "";
    return ToolReply{"", line("'" + command + "' is not recognized as an internal or external command,") +
                             line("operable program or batch file."), 1};
}

}  // namespace orlix::simwin
