#pragma once
// Terminal-service sessions and whether the program's own session is remote.

#include <cstdint>
#include <optional>
#include <vector>

namespace orlix::platform {

// WTS_CONNECTSTATE_CLASS.
enum class SessionState : std::uint32_t {
    Active = 0,
    Connected = 1,
    ConnectQuery = 2,
    Shadow = 3,
    Disconnected = 4,
    Idle = 5,
    Listen = 6,
    Reset = 7,
    Down = 8,
    Init = 9,
};

struct SessionInfo {
    std::uint32_t id = 0;
    std::uint32_t state = 0;  // a SessionState value, kept raw as the system gives it
};

class TerminalSessions {
public:
    virtual ~TerminalSessions() = default;
    // GetSystemMetrics(SM_REMOTESESSION) is not 0.
    virtual bool own_session_is_remote() = 0;
    // The sessions of this server; none when the enumeration fails.
    virtual std::optional<std::vector<SessionInfo>> enumerate() = 0;
};

}  // namespace orlix::platform
