// powershell.exe: only "-NoProfile -Command <script>" is answered, as the
// system only ever starts it so.

#include <algorithm>

#include "script_table.h"

namespace orlix::simwin {
namespace {

std::string first_line(const std::string& script) {
    const auto end = script.find_first_of("\r\n");
    return end == std::string::npos ? script : script.substr(0, end);
}

// What PowerShell prints for a script it cannot parse.
ToolReply parse_error(const std::string& script) {
    const std::string shown = first_line(script);
    ToolReply reply;
    reply.standard_error = line("At line:1 char:1") + line("+ " + shown) + line("+ " + std::string(std::max<std::size_t>(shown.size(), 1), '~')) +
                           line("Unexpected token in expression or statement.") +
                           line("    + CategoryInfo          : ParserError: (:) [], ParentContainsErrorRecordException") +
                           line("    + FullyQualifiedErrorId : UnexpectedToken") + line("");
    reply.exit_code = 1;
    return reply;
}

}  // namespace

ToolReply run_powershell(ToolContext& context, const std::vector<std::string>& arguments) {
    if (arguments.size() != 3 || arguments[0] != "-NoProfile" || arguments[1] != "-Command") {
        std::string joined;
        for (const auto& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
        return parse_error(joined);
    }
    const std::string& script = arguments[2];
    std::string data;
    for (const auto& known : known_scripts()) {
        if (match_template(known.template_text, script, data)) return known.answer(context, data);
    }
    return parse_error(script);
}

}  // namespace orlix::simwin
