#pragma once
// check_blocked_services: running Windows services whose program the trust
// configuration in force does not allow. The command waits while a
// trust-configuration fetch is under way, so that it judges with the
// platform's rules when they are on their way.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "app_entry.h"
#include "core/result.h"
#include "platform/platform.h"
#include "signin/watched_value.h"
#include "trust_config.h"

namespace orlix {

// One entry per flagged service name (lower case, its display name, pid 0,
// not allowed), sorted by display name. Every flagged row writes one line on
// standard error. PowerShell that cannot start gives an empty list. Every
// script is killed at `deadline`; a service script that was killed, or a
// signer script that failed in any way, makes the scan answer why instead.
Result<std::vector<AppEntry>> scan_blocked_services(platform::Platform& platform, const TrustConfig& config,
                                                    std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// Returns once no fetch is under way: at once unless the state is 1, else at
// the first write of another value. There is no time-out; a fetch ends
// within its attempts.
void wait_while_fetch_under_way(const WatchedValue<std::uint8_t>& trust_config_state);

// The command's body: the wait, then the scan with the configuration that
// `config_in_force` gives after it.
Result<std::vector<AppEntry>> blocked_services_once_fetched(platform::Platform& platform,
                                                            const WatchedValue<std::uint8_t>& trust_config_state,
                                                            const std::function<TrustConfig()>& config_in_force);

}  // namespace orlix
