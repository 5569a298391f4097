/*
 * Gives the portable error-text call the FormatMessage text, reading the int as a DWORD.
 */
#include "platform/system_error_text.h"

#include "wide_text.h"

namespace orlix::platform {

std::string system_error_text(int code) { return windows::system_error_text(static_cast<DWORD>(code)); }

}  // namespace orlix::platform
