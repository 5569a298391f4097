// _wputenv_s changes the C runtime's environment and the system's together;
// SetEnvironmentVariableW alone would leave getenv, which Qt reads, behind.

#include <stdlib.h>

#include "platform/environment.h"
#include "wide_text.h"

namespace orlix::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const wchar_t* value = _wgetenv(windows::to_wide(name).c_str());
    if (!value) return std::nullopt;
    return windows::from_wide(value);
}

void set_environment_variable(std::string_view name, std::string_view value) {
    _wputenv_s(windows::to_wide(name).c_str(), windows::to_wide(value).c_str());
}

// An empty value removes the variable.
void unset_environment_variable(std::string_view name) { _wputenv_s(windows::to_wide(name).c_str(), L""); }

}  // namespace orlix::platform
