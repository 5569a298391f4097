/*
 * Builds the production SignInServices from the real HTTP client, threads, sleeps and process-wide
 * holders, and writes log lines to standard error.
 */
#include "signin_services.h"

#include <cstdio>
#include <thread>

#include "trust_config_state.h"

namespace orlix {

// The line and its line feed go out in one fwrite followed by a flush, so the line appears at
// once.
void log_to_stderr(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

SignInServices default_signin_services(std::function<void(std::vector<std::string>)> post_cookie_injection) {
    SignInServices services;
    services.http_get = curl_http_get(default_http_client_settings());
    services.post_cookie_injection = std::move(post_cookie_injection);
    // The thread is detached at once, so nothing can join it; the work must end on its own.
    services.spawn_detached = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    services.sleep = [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); };
    services.apply_trust_config = [](TrustConfig config) { apply_trust_config(std::move(config)); };
    services.log = log_to_stderr;
    services.activation_token = &session::ACTIVATION_JWT;
    services.trust_config_state = &trust_config_state();
    // Function-local static: every SignInServices this function returns shares one counter.
    static std::atomic<int> polls_in_flight{0};
    services.polls_in_flight = &polls_in_flight;
    return services;
}

}  // namespace orlix
