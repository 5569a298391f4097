#pragma once
// Puts the session cookies of a device sign-in into the cookie store of
// window "main"'s web view, and into the remote views' own store so that the
// exam site carries the session as well, on the UI thread.

#include <QNetworkCookie>
#include <QString>
#include <chrono>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "core/result.h"
#include "signin/set_cookie.h"
#include "signin/signin_services.h"

class QWebEngineCookieStore;

namespace orlix {

class Host;

// 9999-12-31T23:59:59Z: expiries beyond it are moved back to it.
inline constexpr std::int64_t kLatestCookieExpiry = 253402300799;

// Seconds since 1970-01-01T00:00:00Z at which the cookie expires, none for a
// session cookie. Expires decides over Max-Age; an unreadable Expires counts
// as absent.
std::optional<double> cookie_expiry_seconds(const SetCookie& cookie, std::chrono::system_clock::time_point now);

// Why a value is not injected: it does not parse, or the store would refuse it.
struct InjectionRefusal {
    bool unparseable = false;
    std::string reason;  // never holds the cookie's value
};

// The cookie as it goes into the store: Domain without one leading dot (the
// platform's web host when absent), Path "/" when absent, always Secure and
// HttpOnly, SameSite Lax when absent.
std::variant<QNetworkCookie, InjectionRefusal> cookie_for_injection(const std::string& set_cookie,
                                                                    const QString& default_domain,
                                                                    std::chrono::system_clock::time_point now);

// Injects each value in order into every store; one that cannot be injected
// is logged once and skipped, and the rest still go in.
void inject_auth_cookies(const std::vector<QWebEngineCookieStore*>& stores,
                         const std::vector<std::string>& set_cookie_values, const QString& default_domain,
                         const LogLine& log);

// The host name of the platform's web origin.
QString platform_cookie_domain();

// Queues the injection on the UI thread and returns at once. There it looks
// up window "main"; without it nothing is injected, into either store.
void post_auth_cookie_injection(Host& host, std::vector<std::string> set_cookie_values);

}  // namespace orlix
