/*
 * Fetches the remote trust configuration, retries transient failures with growing waits, and
 * applies a good answer. trust_config_fetch runs run_attempts inside a catch-all and then writes
 * kFetchEnded. run_attempts calls attempt up to kTrustConfigAttempts times and sleeps through
 * services.sleep between tries. attempt sends a GET with the activation token as its cookie and
 * sorts the answer into one of three outcomes. Every outside effect goes through SignInServices.
 */
#include "trust_config_fetch.h"

#include "body_text.h"
#include "set_cookie.h"
#include "trust_config_state.h"

namespace orlix {
namespace {

// Transient leads to another try; Permanent and Success both end the attempts.
enum class Outcome { Success, Permanent, Transient };

// Returns the first header matching in any ASCII case. A missing header gives an empty string, the
// same as an empty value.
std::string header_value(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return value;
    }
    return {};
}

Outcome attempt(const std::string& url, const SignInServices& services) {
    HttpRequest request;
    request.url = url;
    request.timeout = kRequestTimeout;
    request.keep_body = true;
    // The token is read again at each attempt, so a token captured between attempts is used.
    if (auto token = services.activation_token->get()) {
        request.cookie = std::string(kTokenCookieName) + "=" + *token;
    } else {
        services.log("[Orlix] trust-config: no activation JWT captured; request will be unauthenticated");
    }

    auto response = services.http_get(request);
    if (!response) {
        services.log("[Orlix] trust-config: request failed (" + response.error() + ")");
        return Outcome::Transient;
    }
    if (response->status < 200 || response->status > 299) {
        services.log("[Orlix] trust-config: HTTP " + std::to_string(response->status));
        // A 404 is Permanent and a 503 is Transient. A 3xx that was not followed, such as 304, is
        // also Permanent.
        return response->status >= 500 && response->status <= 599 ? Outcome::Transient : Outcome::Permanent;
    }
    if (response->body_error) {
        services.log("[Orlix] trust-config: reading body failed (" + *response->body_error + ")");
        return Outcome::Transient;
    }

    // The body is decoded according to the Content-Type header, or with an empty type when that
    // header is absent.
    const std::string text = decode_body_text(response->body, header_value(response->headers, "content-type"));
    auto config = parse_trust_config(text);
    if (!config) {
        services.log("[Orlix] trust-config: malformed body (" + config.error() + ")");
        return Outcome::Permanent;
    }
    // Both values are read before the config is moved into apply_trust_config.
    const auto version = config->version;
    const auto orgs = config->trusted_publishers.size();
    services.apply_trust_config(std::move(*config));
    services.log("[Orlix] trust-config: applied remote config v" + std::to_string(version) + " (" +
                 std::to_string(orgs) + " orgs)");
    return Outcome::Success;
}

// Declared here so trust_config_fetch can call it; the definition follows it.
void run_attempts(const std::string& url, const SignInServices& services);

}  // namespace

void trust_config_fetch(const std::string& url, const SignInServices& services) {
    // The fetch ends, whatever happens inside it: a service scan waits for
    // that, and an exception must not end the process from this thread.
    try {
        run_attempts(url, services);
    } catch (const std::exception& failure) {
        services.log(std::string("[Orlix] trust-config: fetch failed: ") + failure.what() + "; using bundled");
    } catch (...) {
        services.log("[Orlix] trust-config: fetch failed; using bundled");
    }
    // Runs after success, after giving up and after a caught exception alike, so a waiting service
    // scan always wakes.
    services.trust_config_state->write(kFetchEnded);
}

namespace {

void run_attempts(const std::string& url, const SignInServices& services) {
    // When every attempt is transient, the attempts start after waits of 0, 2, 5 and 10 seconds,
    // which puts about 17 seconds of sleep before the fourth, plus request time.
    for (int n = 1; n <= kTrustConfigAttempts; ++n) {
        const Outcome outcome = attempt(url, services);
        if (outcome != Outcome::Transient) break;
        if (n == kTrustConfigAttempts) {
            services.log("[Orlix] trust-config: giving up after " + std::to_string(kTrustConfigAttempts) +
                         " attempts; using bundled");
            break;
        }
        // n runs from 1 to 3 here, because the fourth attempt breaks out above, so the index stays
        // within the three waits.
        const auto wait = kTrustConfigRetryWaits[static_cast<std::size_t>(n - 1)];
        services.log("[Orlix] trust-config: transient failure (attempt " + std::to_string(n) + "/" +
                     std::to_string(kTrustConfigAttempts) + "); retrying in " + std::to_string(wait.count()) + "s");
        services.sleep(wait);
    }
}

}  // namespace

}  // namespace orlix
