#pragma once
// trust_config_fetch: fetches the platform's trust configuration with the
// activation token, retries transient failures and applies a good answer.
// Ends by writing 2 into TRUST_CONFIG_STATE, whatever the outcome.

#include <array>
#include <chrono>
#include <string>

#include "signin_services.h"

namespace orlix {

inline constexpr int kTrustConfigAttempts = 4;
// The waits before attempts 2, 3 and 4.
inline constexpr std::array<std::chrono::seconds, 3> kTrustConfigRetryWaits{
    std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10)};

void trust_config_fetch(const std::string& url, const SignInServices& services);

}  // namespace orlix
