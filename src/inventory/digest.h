#pragma once
// SHA-256 (OpenSSL EVP) of texts and of files, written as lower-case hex.

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace orlix {

// Each byte as two lower-case hexadecimal digits, high half first.
std::string hex_lower(std::string_view bytes);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The SHA-256 of a file's bytes, read in blocks of 16 KiB with read, write and
// delete access shared; none when the file cannot be opened or a read fails.
std::optional<std::string> sha256_file_hex(platform::FileSystem& files, const std::string& path);

}  // namespace orlix
