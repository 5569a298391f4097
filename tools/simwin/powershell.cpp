// powershell.exe: only "-NoProfile -NonInteractive -Command [<module path>]
// [<no warnings>] [<UTF-8 output>] <script>" is answered, as the system only
// ever starts it so. The module path and warning statements change nothing
// here: the fake has no modules to look for and prints no warnings (a
// "stdout" fault of the machine stands in for one). Without the statement that
// switches its output to UTF-8, it writes as Windows PowerShell does, in the
// console's code page: here 1252, as on a Western European Windows.

#include <algorithm>

#include "platform/powershell_module_path.h"
#include "platform/powershell_output.h"
#include "platform/powershell_warnings.h"
#include "script_table.h"
#include "text/text.h"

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

// UTF-8 text as code page 1252 bytes, simplified: the Latin-1 letters keep
// their byte, whatever else the page cannot hold becomes "?" per UTF-16 unit.
std::string in_console_code_page(const std::string& utf8) {
    std::string bytes;
    for (const char16_t unit : text::encode_utf16(utf8)) {
        const bool kept = unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF);
        bytes.push_back(kept ? static_cast<char>(unit) : '?');
    }
    return bytes;
}

ToolReply answer(ToolContext& context, const std::string& script) {
    std::string data;
    for (const auto& known : known_scripts()) {
        if (match_template(known.template_text, script, data)) return known.answer(context, data);
    }
    return parse_error(script);
}

}  // namespace

ToolReply run_powershell(ToolContext& context, const std::vector<std::string>& arguments) {
    static const std::vector<std::string> kSwitches = {"-NoProfile", "-NonInteractive", "-Command"};
    std::vector<std::string> rest;
    if (arguments.size() > kSwitches.size() && std::equal(kSwitches.begin(), kSwitches.end(), arguments.begin()))
        rest.assign(arguments.begin() + static_cast<std::ptrdiff_t>(kSwitches.size()), arguments.end());
    // The statements the system puts before the script, in this order.
    const auto take = [&](std::string_view statement) {
        const bool given = rest.size() > 1 && rest.front() == statement;
        if (given) rest.erase(rest.begin());
        return given;
    };
    take(platform::kPowerShellModulePath);
    take(platform::kPowerShellNoWarnings);
    const bool utf8_output = take(platform::kPowerShellUtf8Output);
    if (rest.size() != 1) {
        std::string joined;
        for (const auto& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
        return parse_error(joined);
    }
    ToolReply reply = answer(context, rest.front());
    if (!utf8_output) {
        reply.standard_output = in_console_code_page(reply.standard_output);
        reply.standard_error = in_console_code_page(reply.standard_error);
    }
    return reply;
}

}  // namespace orlix::simwin
