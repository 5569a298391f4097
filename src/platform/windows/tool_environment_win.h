#pragma once
// The tools' environment block (platform/tool_environment.h) from what this
// system says of itself.

#include <string>

namespace orlix::platform::windows {

std::wstring tool_environment_block();

}  // namespace orlix::platform::windows
