/*
 * Turns Set-Cookie header values from a sign-in into Qt cookies and writes them into web engine
 * cookie stores. Each value is parsed by parse_set_cookie, then given a host, a path, a SameSite
 * policy and an expiry, and is forced to Secure and HttpOnly. A value that fails is logged and
 * skipped while the rest go on. post_auth_cookie_injection queues this work on the host's thread,
 * where it finds window "main" and feeds both the main view's profile store and the remote
 * profile's store.
 */
#include "cookie_injection.h"

#include <QDateTime>
#include <QMetaObject>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <limits>

#include "app_config.h"
#include "host.h"

namespace orlix {
namespace {

// Qt's reading of an HTTP date, as it reads a cookie's Expires attribute.
std::optional<std::int64_t> read_cookie_date(const std::string& text) {
    // The date is wrapped in a throwaway cookie so that Qt's own Set-Cookie parser reads it the
    // same way it reads Expires. The probe's name and value are never used.
    const QByteArray probe = QByteArray("probe=1; expires=") + QByteArray::fromStdString(text);
    const auto parsed = QNetworkCookie::parseCookies(probe);
    // Anything but exactly one cookie with a valid expiry, such as text Qt cannot read as a date,
    // yields none.
    if (parsed.size() != 1 || !parsed.front().expirationDate().isValid()) return std::nullopt;
    return parsed.front().expirationDate().toSecsSinceEpoch();
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    // Only a positive Max-Age can overflow. A huge Max-Age added to the current time clamps to the
    // int64 maximum, which the caller then lowers to kLatestCookieExpiry.
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

QNetworkCookie::SameSite same_site_policy(const std::optional<SameSite>& same_site) {
    switch (same_site.value_or(SameSite::Lax)) {
    case SameSite::Strict: return QNetworkCookie::SameSite::Strict;
    case SameSite::None: return QNetworkCookie::SameSite::None;
    case SameSite::Lax: break;
    }
    return QNetworkCookie::SameSite::Lax;
}

bool valid_host_name(const QString& domain) {
    // One leading dot is dropped before the check. QUrl::toAce returns empty for a name it cannot
    // convert, and "." leaves an empty host, so both are refused.
    const QString host = domain.startsWith(u'.') ? domain.mid(1) : domain;
    return !host.isEmpty() && !QUrl::toAce(host).isEmpty();
}

InjectionRefusal refusal(std::string reason) { return InjectionRefusal{false, std::move(reason)}; }

}  // namespace

std::optional<double> cookie_expiry_seconds(const SetCookie& cookie, std::chrono::system_clock::time_point now) {
    std::optional<std::int64_t> seconds;
    if (cookie.expires) seconds = read_cookie_date(*cookie.expires);
    if (!seconds && cookie.max_age_seconds) {
        // Max-Age counts from the caller's now, so every cookie of one batch shares the same base
        // time.
        const auto now_seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        seconds = saturating_add(now_seconds, *cookie.max_age_seconds);
    }
    if (!seconds) return std::nullopt;
    // Returned as a double. For example, Max-Age 3600 at now = 1,700,000,000 s gives
    // 1,700,003,600.0.
    return static_cast<double>(std::min(*seconds, kLatestCookieExpiry));
}

std::variant<QNetworkCookie, InjectionRefusal> cookie_for_injection(const std::string& set_cookie,
                                                                    const QString& default_domain,
                                                                    std::chrono::system_clock::time_point now) {
    auto parsed = parse_set_cookie(set_cookie);
    // Parse failures are marked unparseable so that the caller logs them under a different message
    // than refusals of parsed cookies.
    if (!parsed) return InjectionRefusal{true, parsed.error()};

    QString domain = default_domain;
    if (parsed->domain) {
        QString given = QString::fromStdString(*parsed->domain);
        if (given.startsWith(u'.')) given.remove(0, 1);
        // "Domain=." names no host: the cookie belongs to the answering host.
        if (!given.isEmpty()) domain = given;
    }
    // A domain that cannot be a host would be refused by the store, so it is refused here. The
    // reason names only the cookie's name, never its value.
    if (!valid_host_name(domain)) return refusal("cookie '" + parsed->name + "' has a domain that is not a host name");

    QNetworkCookie cookie(QByteArray::fromStdString(parsed->name), QByteArray::fromStdString(parsed->value));
    cookie.setDomain(domain);
    cookie.setPath(parsed->path ? QString::fromStdString(*parsed->path) : QStringLiteral("/"));
    cookie.setSecure(true);
    cookie.setHttpOnly(true);
    cookie.setSameSitePolicy(same_site_policy(parsed->same_site));
    if (auto expiry = cookie_expiry_seconds(*parsed, now))
        cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*expiry), Qt::UTC));
    return cookie;
}

void inject_auth_cookies(const std::vector<QWebEngineCookieStore*>& stores,
                         const std::vector<std::string>& set_cookie_values, const QString& default_domain,
                         const LogLine& log) {
    // One time base serves the whole batch, so equal Max-Age values give equal expiry dates.
    const auto now = std::chrono::system_clock::now();
    for (const auto& value : set_cookie_values) {
        auto prepared = cookie_for_injection(value, default_domain, now);
        if (auto* refused = std::get_if<InjectionRefusal>(&prepared)) {
            if (refused->unparseable) log("[Orlix] skipping unparseable Set-Cookie: " + refused->reason);
            else log("[Orlix] failed to inject auth cookies into WebView2: " + refused->reason + "; skipped");
            continue;
        }
        // The same prepared cookie goes into every store in the list.
        for (QWebEngineCookieStore* store : stores) store->setCookie(std::get<QNetworkCookie>(prepared));
    }
}

QString platform_cookie_domain() {
    const auto origin = platform_web_origin();
    // Only the host part is kept, without scheme or port, as the default domain for cookies that
    // name none.
    return QUrl(QString::fromUtf8(origin.data(), static_cast<qsizetype>(origin.size()))).host();
}

void post_auth_cookie_injection(Host& host, std::vector<std::string> set_cookie_values) {
    // The values are moved into the lambda so they live until the queued call runs. The host is
    // captured by reference and must outlive that call.
    QMetaObject::invokeMethod(
        &host,
        [&host, values = std::move(set_cookie_values)] {
            HostWindow* window = host.window("main");
            if (!window) return;
            QWebEngineView* view = window->main_view();
            // A main window without a page is logged, unlike a missing window, which returns
            // silently.
            if (!view || !view->page()) {
                log_to_stderr("[Orlix] failed to inject auth cookies into WebView2: window main has no web view");
                return;
            }
            inject_auth_cookies({view->page()->profile()->cookieStore(), host.remote_profile()->cookieStore()},
                                values, platform_cookie_domain(), log_to_stderr);
        },
        Qt::QueuedConnection);
}

}  // namespace orlix
