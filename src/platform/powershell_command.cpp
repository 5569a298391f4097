/*
 * Builds the PowerShell argument list for a script, the command text PowerShell would run from it,
 * and a check that the resulting command line stays under the Windows limit. Both later functions
 * start from powershell_arguments, so a script it refuses makes them fail too.
 */
#include "powershell_command.h"

#include "powershell_module_path.h"
#include "powershell_output.h"
#include "powershell_warnings.h"
#include "text/text.h"
#include "windows_command_line.h"

namespace orlix::platform {
namespace {

constexpr std::string_view kCommandSwitch = "-Command";

}  // namespace

Result<std::vector<std::string>> powershell_arguments(std::string_view script) {
    if (script.find('\0') != std::string_view::npos)
        return Error{"The PowerShell script holds a NUL character, which no command line can carry"};
    // -NonInteractive: a script that would prompt fails at once instead of
    // waiting for its deadline.
    return std::vector<std::string>{"-NoProfile",
                                    "-NonInteractive",
                                    std::string(kCommandSwitch),
                                    std::string(kPowerShellModulePath),
                                    std::string(kPowerShellNoWarnings),
                                    std::string(kPowerShellUtf8Output),
                                    std::string(script)};
}

Result<std::string> powershell_command_text(std::string_view script) {
    auto arguments = powershell_arguments(script);
    if (!arguments) return Error{arguments.error()};
    std::string command;
    bool after_switch = false;
    for (const auto& argument : *arguments) {
        // Joins everything after the -Command switch, so the three statements and the script
        // become one command separated by blanks. -NoProfile, -NonInteractive and the switch
        // itself are left out.
        if (after_switch) command += (command.empty() ? "" : " ") + argument;
        after_switch = after_switch || argument == kCommandSwitch;
    }
    return command;
}

bool powershell_command_line_fits(std::string_view program_path, std::string_view script) {
    const auto arguments = powershell_arguments(script);
    if (!arguments) return false;
    // Measures the quoted line in UTF-16 units, so each character outside the Basic Multilingual
    // Plane counts twice.
    return text::encode_utf16(windows_command_line(program_path, *arguments)).size() < kCommandLineUnitLimit;
}

}  // namespace orlix::platform
