#pragma once
// The operating system's own text for an error code, as UTF-8: Windows'
// FormatMessageW text for a Win32 error code, the C library's for an errno
// value elsewhere. Never the narrow Windows texts, which come in the ANSI
// code page.

#include <string>

namespace orlix::platform {

std::string system_error_text(int code);

}  // namespace orlix::platform
