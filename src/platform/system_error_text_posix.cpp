/*
 * Gives the C library's message for an errno value through std::system_category.
 */
#include "system_error_text.h"

#include <system_error>

namespace orlix::platform {

std::string system_error_text(int code) { return std::system_category().message(code); }

}  // namespace orlix::platform
