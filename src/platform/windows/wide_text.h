#pragma once
// UTF-8 to and from the UTF-16 of Win32, and the system's own text of an
// error code.

#include <windows.h>

#include <string>
#include <string_view>

namespace orlix::platform::windows {

std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view wide);
// Bytes in a Windows code page (CP_OEMCP, CP_ACP or a number) as UTF-8.
std::string from_code_page(std::string_view bytes, UINT code_page);
// FormatMessageW's text for the code, without its final line end.
std::string system_error_text(DWORD code);

}  // namespace orlix::platform::windows
