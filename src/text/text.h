#pragma once
// Text rules shared by the probes and scans: Unicode lower-casing and
// White_Space trimming, lossy UTF-8 / UTF-16 decoding, ASCII-case-insensitive
// equality, byte-order sorting, line splitting and executable-name matching.
// Every string here is UTF-8. Case mapping and white space need ICU's
// character data (text.cpp); the rest does not (utf.cpp, ascii.cpp).

#include <string>
#include <string_view>
#include <vector>

namespace orlix::text {

// Full Unicode lower-case mapping (root locale): "İ" becomes "i̇", a final
// "Σ" becomes "ς". Invalid input bytes are replaced by U+FFFD first.
std::string to_lower(std::string_view utf8);

// Upper-case counterpart of to_lower.
std::string to_upper(std::string_view utf8);

// Strips characters with the Unicode White_Space property (U+00A0, U+2028,
// U+3000, ...) from both ends.
std::string_view trim(std::string_view utf8);

// Splits at runs of White_Space; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view utf8);

// Decodes bytes as UTF-8, each maximal invalid subsequence becoming U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Converts UTF-16 to UTF-8, each unpaired surrogate becoming U+FFFD.
std::string decode_utf16_lossy(std::u16string_view units);

// Converts valid UTF-8 to UTF-16 (invalid bytes become U+FFFD).
std::u16string encode_utf16(std::string_view utf8);

// True when the two texts are equal with only the ASCII letters A-Z and a-z
// matched regardless of case; every other byte must be equal.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// True when `haystack` contains `needle` with ASCII case ignored.
bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle);

// Sorts by the bytes of the texts (unsigned), a shorter prefix first, so that
// capital letters come before small ones.
void sort_by_bytes(std::vector<std::string>& texts);

// sort_by_bytes, then drop adjacent repeats.
void sort_unique_by_bytes(std::vector<std::string>& texts);

// Splits at line feeds, dropping a carriage return that ends a line. Text
// after the last line feed is a line too; a final line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// The name with ".exe" appended unless it already ends with ".exe".
std::string with_exe_suffix(std::string_view name);

// The form names are compared in: lower-cased, with ".exe" appended where
// missing.
std::string executable_match_key(std::string_view name);

}  // namespace orlix::text
