#pragma once
// Windows PowerShell writes its warning stream into standard output, each
// warning on a line of its own (a module that loads, a parameter that is
// going away, a service that takes its time to stop) that begins
// "WARNING: ", or its translation on a localised Windows. So every script
// starts with warnings turned off, and a script's answer is also read past
// lines that begin "WARNING: ".

#include <string>
#include <string_view>

#include "text/text.h"

namespace orlix::platform {

// Given to PowerShell before every script, next to the module path.
inline constexpr std::string_view kPowerShellNoWarnings = "$WarningPreference = 'SilentlyContinue';";

inline bool is_powershell_warning_line(std::string_view line) { return text::trim(line).starts_with("WARNING: "); }

// The output without its warning lines; every other line is kept as it was.
inline std::string without_warning_lines(std::string_view standard_output) {
    std::string kept;
    for (const auto line : text::split_lines(standard_output)) {
        if (is_powershell_warning_line(line)) continue;
        kept.append(line).push_back('\n');
    }
    return kept;
}

}  // namespace orlix::platform
