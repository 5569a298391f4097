#pragma once
// How PowerShell is started for a script. Every script the client runs goes
// through here, and so does the test that checks the scripts with
// PowerShell's own parser, so that both see the same text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace orlix::platform {

// "-NoProfile", "-NonInteractive", "-Command", the statement that limits the
// module path (powershell_module_path.h), the one that turns warnings off
// (powershell_warnings.h), the one that makes the output UTF-8
// (powershell_output.h) and the script. A script holding a NUL character is
// refused: no command line can carry one, and the child would receive the
// script cut short inside whatever literal held it.
Result<std::vector<std::string>> powershell_arguments(std::string_view script);

// The one command PowerShell runs for those arguments: it joins what follows
// -Command with blanks.
Result<std::string> powershell_command_text(std::string_view script);

// Windows refuses to start a program whose command line (program path and
// arguments as CreateProcessW gets them) is longer than this many UTF-16
// units, its terminating NUL included.
inline constexpr std::size_t kCommandLineUnitLimit = 32'767;

// Whether PowerShell at `program_path` can be started with the script: its
// command line, quoting and the statements before the script included, stays
// under the limit. False for a script that cannot be given at all.
bool powershell_command_line_fits(std::string_view program_path, std::string_view script);

}  // namespace orlix::platform
