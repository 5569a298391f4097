#pragma once
// TRUST_CONFIG_STATE: where the trust-configuration fetch of a sign-in stands.
// The service scan waits while a fetch is under way.

#include <cstdint>

#include "watched_value.h"

namespace orlix {

enum TrustConfigState : std::uint8_t {
    kNoApprovalYet = 0,    // no device sign-in approved in this process
    kFetchUnderWay = 1,    // an approval was seen and a fetch started
    kFetchEnded = 2,       // a fetch ended, whatever its outcome
};

// The process-wide value, created with 0 on first use.
WatchedValue<std::uint8_t>& trust_config_state();

// Writes 1: an approval was seen and a fetch is being started.
void publish_trust_config_state();

}  // namespace orlix
