#include "overlay_update.h"

namespace orlix::session {
namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json to_json(const OverlayUpdate& update) {
    // nlohmann::json keeps object keys sorted, which is the order the wire uses.
    return nlohmann::json{
        {"strikes", update.strikes},
        {"maxStrikes", update.max_strikes},
        {"lastViolation", or_null(update.last_violation)},
        {"checksRun", or_null(update.checks_run)},
        {"lastCheckAt", or_null(update.last_check_at)},
        {"closeAppNotice", or_null(update.close_app_notice)},
    };
}

}  // namespace orlix::session
