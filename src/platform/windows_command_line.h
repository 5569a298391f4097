#pragma once
// Building a Windows command line from an argument list. CreateProcessW takes
// one string, which the child splits again by the CommandLineToArgvW rules;
// the quoting here makes that split give back every argument exactly, also
// multi-line PowerShell scripts that contain quotes and backslashes. Plain
// C++, so that it is tested on every platform.

#include <string>
#include <string_view>
#include <vector>

namespace orlix::platform {

// One argument, quoted only when it has to be.
std::string quote_windows_argument(std::string_view argument);

// The program path in quotes (a path holds no quote), then each argument.
std::string windows_command_line(std::string_view program_path, const std::vector<std::string>& arguments);

}  // namespace orlix::platform
