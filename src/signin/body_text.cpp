/*
 * Decodes answer bodies with ICU. decode_body_text takes its encoding from a byte-order mark, else
 * from charset_of's reading of Content-Type, else UTF-8, and maps a few web labels to ICU names.
 * It converts the bytes to UTF-16, then to UTF-8. A conversion failure yields empty text, not an
 * error.
 */
#include "body_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace orlix {
namespace {

// Strips only spaces and tabs, the whitespace HTTP allows around Content-Type parameters.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Lower-cases byte by byte with std::tolower, so parameter names and labels compare
// case-insensitively.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The web's meaning of a few labels that ICU reads differently.
std::string converter_name(const std::string& label) {
    if (label == "utf-16") return "UTF-16LE";
    if (label == "iso-8859-1" || label == "latin1" || label == "us-ascii" || label == "ascii") return "windows-1252";
    return label;
}

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::u16string to_utf16(std::string_view bytes, const std::string& encoding) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open(encoding.c_str(), &status));
    // An encoding ICU cannot open falls back to UTF-8 instead of failing the decode.
    if (U_FAILURE(status) || !converter) {
        status = U_ZERO_ERROR;
        converter.reset(ucnv_open("UTF-8", &status));
    }
    // Starts with room for two UTF-16 units per input byte plus a terminator; on overflow ICU
    // reports the length it needs, and the second call gets exactly that plus one.
    std::u16string out(bytes.size() * 2 + 1, u'\0');
    status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                   static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length) + 1, u'\0');
        status = U_ZERO_ERROR;
        length = ucnv_toUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                               static_cast<int32_t>(bytes.size()), &status);
    }
    // Any other failure discards the whole text, so the caller sees an empty string.
    if (U_FAILURE(status)) return u"";
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string to_utf8(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first call has no buffer and only measures the UTF-8 length; the overflow status it
    // leaves is why status is reset. Unpaired surrogates become U+FFFD instead of failing.
    u_strToUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
    if (U_FAILURE(status)) return {};
    return out;
}

bool starts_with_bytes(std::string_view body, std::string_view prefix) { return body.starts_with(prefix); }

}  // namespace

std::string charset_of(std::string_view content_type) {
    // Walks each parameter after a ';'. For text/html; Charset="ISO-8859-1", the name matches
    // regardless of case, the quotes are stripped, and the answer is iso-8859-1.
    std::size_t start = content_type.find(';');
    while (start != std::string_view::npos) {
        std::string_view rest = content_type.substr(start + 1);
        const std::size_t end = rest.find(';');
        std::string_view parameter = trim(rest.substr(0, end));
        if (const auto equals = parameter.find('='); equals != std::string_view::npos &&
                                                    lower(trim(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trim(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return lower(value);
        }
        // end counts from rest, so start + 1 + end is the next ';' in the whole value; with none
        // left the loop ends.
        start = end == std::string_view::npos ? end : start + 1 + end;
    }
    return {};
}

std::string decode_body_text(std::string_view body, std::string_view content_type) {
    std::string encoding;
    // A byte-order mark overrides any charset label and is cut off, so no U+FEFF opens the text.
    if (starts_with_bytes(body, "\xEF\xBB\xBF")) {
        encoding = "UTF-8";
        body.remove_prefix(3);
    } else if (starts_with_bytes(body, "\xFF\xFE")) {
        encoding = "UTF-16LE";
        body.remove_prefix(2);
    } else if (starts_with_bytes(body, "\xFE\xFF")) {
        encoding = "UTF-16BE";
        body.remove_prefix(2);
    } else {
        const std::string label = charset_of(content_type);
        // No charset means UTF-8; a label such as latin1 goes through converter_name and becomes
        // windows-1252.
        encoding = label.empty() ? "UTF-8" : converter_name(label);
    }
    return to_utf8(to_utf16(body, encoding));
}

}  // namespace orlix
