#include "powershell_command.h"

namespace orlix::platform {

Result<std::string> powershell_command_text(std::string_view script) {
    if (script.find('\0') != std::string_view::npos)
        return Error{"The PowerShell script holds a NUL character, which no command line can carry"};
    return std::string(script);
}

}  // namespace orlix::platform
