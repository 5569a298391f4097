// UTF-8 and UTF-16 conversions. Only ICU's header macros are used here, no
// ICU function or data, so this part builds wherever the headers are, also
// for Windows with a compiler that has no ICU library of its own.

#include <cstdint>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "text.h"

namespace orlix::text {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

}  // namespace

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

std::string decode_utf16_lossy(std::u16string_view units) {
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

}  // namespace orlix::text
