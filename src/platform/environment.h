#pragma once
// The process's environment variables, as UTF-8. On Windows both the C
// runtime's copy (which libraries read with getenv) and the system's (which
// child processes inherit) change together.

#include <optional>
#include <string>
#include <string_view>

namespace orlix::platform {

std::optional<std::string> environment_variable(std::string_view name);
void set_environment_variable(std::string_view name, std::string_view value);
void unset_environment_variable(std::string_view name);

}  // namespace orlix::platform
