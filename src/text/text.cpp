#include "text.h"

#include <algorithm>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace orlix::text {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

bool is_white_space(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

std::string utf16_to_utf8(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    const auto* data = units.data();
    const std::int32_t length = static_cast<std::int32_t>(units.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(data, i, length, c);
        if (U_IS_SURROGATE(c)) c = kReplacement;
        char buffer[4];
        std::int32_t written = 0;
        U8_APPEND_UNSAFE(buffer, written, c);
        out.append(buffer, static_cast<std::size_t>(written));
    }
    return out;
}

using CaseMapping = std::int32_t (*)(UChar*, std::int32_t, const UChar*, std::int32_t,
                                     const char*, UErrorCode*);

std::string map_case(std::string_view utf8, CaseMapping mapping) {
    const std::u16string source = encode_utf16(utf8);
    if (source.empty()) return {};
    // Case mapping can grow a text (ß to SS, İ to i̇); retry once with the
    // size ICU asks for.
    std::u16string mapped(source.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = mapping(reinterpret_cast<UChar*>(mapped.data()),
                                  static_cast<std::int32_t>(mapped.size()),
                                  reinterpret_cast<const UChar*>(source.data()),
                                  static_cast<std::int32_t>(source.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        mapped.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = mapping(reinterpret_cast<UChar*>(mapped.data()),
                         static_cast<std::int32_t>(mapped.size()),
                         reinterpret_cast<const UChar*>(source.data()),
                         static_cast<std::int32_t>(source.size()), "", &status);
    }
    if (U_FAILURE(status)) return decode_utf8_lossy(utf8);
    mapped.resize(static_cast<std::size_t>(length));
    return utf16_to_utf8(mapped);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return map_case(utf8, u_strToLower); }

std::string to_upper(std::string_view utf8) { return map_case(utf8, u_strToUpper); }

std::string_view trim(std::string_view utf8) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::int32_t length = static_cast<std::int32_t>(utf8.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT_OR_FFFD(data, next, length, c);
        if (!is_white_space(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV_OR_FFFD(data, begin, previous, c);
        if (!is_white_space(c)) break;
        end = previous;
    }
    return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::vector<std::string_view> split_white_space(std::string_view utf8) {
    std::vector<std::string_view> pieces;
    const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::int32_t length = static_cast<std::int32_t>(utf8.size());
    std::int32_t piece_start = -1;
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t here = i;
        UChar32 c;
        U8_NEXT_OR_FFFD(data, i, length, c);
        if (is_white_space(c)) {
            if (piece_start >= 0) {
                pieces.push_back(utf8.substr(static_cast<std::size_t>(piece_start),
                                             static_cast<std::size_t>(here - piece_start)));
                piece_start = -1;
            }
        } else if (piece_start < 0) {
            piece_start = here;
        }
    }
    if (piece_start >= 0) pieces.push_back(utf8.substr(static_cast<std::size_t>(piece_start)));
    return pieces;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::int32_t length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT_OR_FFFD(data, i, length, c);
        // A well-formed sequence is copied as it was; an ill-formed one (its
        // maximal subpart) becomes the three bytes of U+FFFD.
        if (c == kReplacement && !(i - start == 3 && data[start] == 0xEF && data[start + 1] == 0xBF &&
                                   data[start + 2] == 0xBD)) {
            out.append("\xEF\xBF\xBD");
        } else {
            out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

std::string decode_utf16_lossy(std::u16string_view units) { return utf16_to_utf8(std::u16string(units)); }

std::u16string encode_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::int32_t length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT_OR_FFFD(data, i, length, c);
        if (U_IS_BMP(c)) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (equals_ignore_ascii_case(haystack.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

// std::char_traits<char> compares as unsigned char, which is byte order.
void sort_by_bytes(std::vector<std::string>& texts) { std::sort(texts.begin(), texts.end()); }

void sort_unique_by_bytes(std::vector<std::string>& texts) {
    sort_by_bytes(texts);
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string with_exe_suffix(std::string_view name) {
    std::string out(name);
    if (!ends_with(name, ".exe")) out += ".exe";
    return out;
}

std::string executable_match_key(std::string_view name) { return with_exe_suffix(to_lower(name)); }

}  // namespace orlix::text
