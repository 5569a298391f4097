#pragma once
// The framework's global API scripts for the application's pages: the core API
// object, then the deep-link, opener and shell plugin objects. They rest on the
// IPC entry that the host injects first.

#include <array>
#include <string_view>

namespace orlix {

std::array<std::string_view, 4> global_api_scripts();

}  // namespace orlix
