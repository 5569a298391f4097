#pragma once
// What device sign-in reaches outside itself, so that tests can stand in for
// the network, the UI thread, the clock and the process-wide holders.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http_client.h"
#include "inventory/trust_config.h"
#include "session/activation_token.h"
#include "watched_value.h"

namespace orlix {

using LogLine = std::function<void(std::string_view line)>;

struct SignInServices {
    HttpGet http_get;
    // Hands the Set-Cookie values to the UI thread for window "main" and
    // returns at once; does nothing when there is no such window.
    std::function<void(std::vector<std::string> set_cookie_values)> post_cookie_injection;
    // Starts work that nobody waits for.
    std::function<void(std::function<void()>)> spawn_detached;
    // The pause between two trust-configuration attempts.
    std::function<void(std::chrono::seconds)> sleep;
    std::function<void(TrustConfig)> apply_trust_config;
    LogLine log;
    session::ActivationToken* activation_token = nullptr;
    WatchedValue<std::uint8_t>* trust_config_state = nullptr;
    // Activation requests under way in this process.
    std::atomic<int>* polls_in_flight = nullptr;
};

// The real network, a detached thread per fetch, real sleeps, standard error
// and the process-wide holders; cookie injection as given.
SignInServices default_signin_services(
    std::function<void(std::vector<std::string>)> post_cookie_injection);

// One line on standard error, with its line feed.
void log_to_stderr(std::string_view line);

}  // namespace orlix
