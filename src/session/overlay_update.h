#pragma once
// The payload of "overlay-update": the front end's strike state for the
// overlay page.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orlix::session {

inline constexpr const char* kOverlayUpdateEvent = "overlay-update";
inline constexpr const char* kEndExamRequestedEvent = "end-exam-requested";

struct OverlayUpdate {
    std::uint32_t strikes = 0;
    std::uint32_t max_strikes = 0;
    std::optional<std::string> last_violation;
    std::optional<std::uint32_t> checks_run;
    std::optional<std::int64_t> last_check_at;
    std::optional<std::string> close_app_notice;
};

// All six keys, null for an absent value, sorted by their bytes: checksRun,
// closeAppNotice, lastCheckAt, lastViolation, maxStrikes, strikes.
nlohmann::json to_json(const OverlayUpdate& update);

}  // namespace orlix::session
