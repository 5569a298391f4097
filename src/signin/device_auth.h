#pragma once
// poll_device_auth: one look at the platform's answer for a device code.

#include <string>

#include "core/result.h"
#include "signin_services.h"

namespace orlix {

inline constexpr std::string_view kExpiredError = "expired";

// Each poll holds a worker of the command task pool until its answer or its
// time-out. The page starts one every second whatever happened to the last,
// so against a silent server polls would queue for workers without end;
// beyond this many under way a poll answers at once with kBusyError, which
// the page ignores like any other failed attempt.
inline constexpr int kMaxPollsInFlight = 3;
inline constexpr std::string_view kBusyError = "earlier activation requests are still waiting for an answer";

// true: approved (token stored, cookies handed on, trust-configuration fetch
// started); false: not approved yet; errors: "expired", "unexpected status: N"
// or the failure of the request.
Result<bool> poll_device_auth(const std::string& url, const std::string& trust_config_url,
                              const SignInServices& services);

}  // namespace orlix
