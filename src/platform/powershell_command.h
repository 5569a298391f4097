#pragma once
// The text PowerShell is given after -Command for a script. Every script the
// client runs goes through here, and so does the test that checks the
// scripts with PowerShell's own parser, so that both see the same text.

#include <string>
#include <string_view>

#include "core/result.h"

namespace orlix::platform {

// The -Command text of `script`. A script holding a NUL character is refused:
// no command line can carry one, and the child would receive the script cut
// short inside whatever literal held it.
Result<std::string> powershell_command_text(std::string_view script);

}  // namespace orlix::platform
