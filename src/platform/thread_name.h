#pragma once
// Names the calling thread for debuggers and crash reports.

#include <string_view>

namespace orlix::platform {

// Linux keeps at most 15 bytes of a name; a longer one is cut there.
void name_current_thread(std::string_view name);

}  // namespace orlix::platform
