#pragma once
// Standard base64 (RFC 4648 section 4) decoded strictly: canonical padding
// required, no whitespace, line breaks, URL-safe symbols or data-URL prefix,
// and no stray bits in the last symbol. The lenient decoders of Qt and
// OpenSSL accept what this must refuse.

#include <string>
#include <string_view>

#include "core/result.h"

namespace orlix::session {

// The decoded bytes, or one of the decoder's descriptions of the fault:
//   "Invalid symbol {byte}, offset {offset}."
//   "Invalid input length: {symbols}"
//   "Invalid last symbol {byte}, offset {offset}."
//   "Invalid padding"
Result<std::string> decode_base64_strict(std::string_view text);

}  // namespace orlix::session
