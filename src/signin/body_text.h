#pragma once
// Turns an answer's body into UTF-8 text: a byte-order mark decides, then the
// charset parameter of Content-Type, then UTF-8; malformed sequences become
// U+FFFD.

#include <string>
#include <string_view>

namespace orlix {

std::string decode_body_text(std::string_view body, std::string_view content_type);

// The charset parameter of a Content-Type value, lower-cased, or empty.
std::string charset_of(std::string_view content_type);

}  // namespace orlix
