/*
 * Holds the process-wide fetch state, created on first use, and marks a fetch as started.
 */
#include "trust_config_state.h"

namespace orlix {

WatchedValue<std::uint8_t>& trust_config_state() {
    static WatchedValue<std::uint8_t> state(kNoApprovalYet);
    return state;
}

void publish_trust_config_state() { trust_config_state().write(kFetchUnderWay); }

}  // namespace orlix
