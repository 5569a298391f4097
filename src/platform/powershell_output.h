#pragma once
// Windows PowerShell writes what a script prints in the console's code page
// (437, 850, 1252, ...), in which most device, window, camera and service
// names cannot be written: they would reach the page as U+FFFD or "?". This
// statement, given to PowerShell before every script, makes it write UTF-8
// (without a byte-order mark). The hidden child has a console of its own
// (CREATE_NO_WINDOW), so setting its output encoding cannot fail.

#include <string_view>

namespace orlix::platform {

inline constexpr std::string_view kPowerShellUtf8Output = "[Console]::OutputEncoding=[Text.UTF8Encoding]::new($false);";

}  // namespace orlix::platform
