#pragma once
// poll_device_auth: one look at the platform's answer for a device code.

#include <string>

#include "core/result.h"
#include "signin_services.h"

namespace orlix {

inline constexpr std::string_view kExpiredError = "expired";

// true: approved (token stored, cookies handed on, trust-configuration fetch
// started); false: not approved yet; errors: "expired", "unexpected status: N"
// or the failure of the request.
Result<bool> poll_device_auth(const std::string& url, const std::string& trust_config_url,
                              const SignInServices& services);

}  // namespace orlix
