#pragma once
// The window the user is working in.

#include <cstdint>
#include <optional>

namespace orlix::platform {

class ForegroundWindow {
public:
    virtual ~ForegroundWindow() = default;
    // The process id of the foreground window's owner: none when there is no
    // foreground window, 0 when its owner cannot be read.
    virtual std::optional<std::uint32_t> owner_pid() = 0;
};

}  // namespace orlix::platform
