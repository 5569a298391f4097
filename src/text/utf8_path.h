#pragma once
// Paths to and from UTF-8 text. A std::filesystem::path built from a narrow
// string, and its string(), use the ANSI code page on Windows, which cannot
// hold most names ("Łukasz" in a code page 1252 system); the char8_t forms
// are UTF-8 on every platform.

#include <filesystem>
#include <string>
#include <string_view>

namespace orlix::text {

inline std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_of_path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace orlix::text
