// Unicode case mapping and white space, from ICU's character data.

#include "text.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace orlix::text {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// u_isUWhiteSpace tests the Unicode White_Space property, so U+00A0 and U+3000 count as well as
// the ASCII blanks.
bool is_white_space(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

using CaseMapping = std::int32_t (*)(UChar*, std::int32_t, const UChar*, std::int32_t,
                                     const char*, UErrorCode*);

// ICU's u_strToLower and u_strToUpper work on UTF-16. The text therefore goes in through
// encode_utf16, where invalid bytes become U+FFFD, and comes back through decode_utf16_lossy.
std::string map_case(std::string_view utf8, CaseMapping mapping) {
    const std::u16string source = encode_utf16(utf8);
    if (source.empty()) return {};
    // Case mapping can grow a text (ß to SS, İ to i̇); retry once with the
    // size ICU asks for.
    std::u16string mapped(source.size() + 8, u'\0');
    // An ICU call does nothing when status already holds a failure, so status starts as
    // U_ZERO_ERROR and is reset again before the retry.
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale string selects the root rules that text.h promises, with no language
    // tailoring.
    std::int32_t length = mapping(reinterpret_cast<UChar*>(mapped.data()),
                                  static_cast<std::int32_t>(mapped.size()),
                                  reinterpret_cast<const UChar*>(source.data()),
                                  static_cast<std::int32_t>(source.size()), "", &status);
    // On overflow ICU returns the number of UTF-16 units it needs, so the retry buffer has exactly
    // that size.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        mapped.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = mapping(reinterpret_cast<UChar*>(mapped.data()),
                         static_cast<std::int32_t>(mapped.size()),
                         reinterpret_cast<const UChar*>(source.data()),
                         static_cast<std::int32_t>(source.size()), "", &status);
    }
    // If ICU still fails, the text comes back unmapped, with only its invalid bytes replaced.
    if (U_FAILURE(status)) return decode_utf8_lossy(utf8);
    // length counts the UTF-16 units written; the unused rest of the larger first buffer is cut
    // off.
    mapped.resize(static_cast<std::size_t>(length));
    return decode_utf16_lossy(mapped);
}

}  // namespace

std::string to_lower(std::string_view utf8) { return map_case(utf8, u_strToLower); }

std::string to_upper(std::string_view utf8) { return map_case(utf8, u_strToUpper); }

// Returns a view into the caller's buffer, not a copy. Invalid bytes read as U+FFFD, which is not
// white space, so trimming stops at them.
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
    // -1 means no piece is open; otherwise it holds the byte offset where the open piece began.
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
    // A piece that runs to the end of the text has no white space after it and is closed here.
    if (piece_start >= 0) pieces.push_back(utf8.substr(static_cast<std::size_t>(piece_start)));
    return pieces;
}

// Lower-cases before the suffix test, so "VBoxHeadless.EXE" gives "vboxheadless.exe" and
// "vmware-vmx" gives "vmware-vmx.exe".
std::string executable_match_key(std::string_view name) { return with_exe_suffix(to_lower(name)); }

}  // namespace orlix::text
