/*
 * Creates, steers and removes the two child web views of exam mode, and relays overlay events
 * through the host's event bus. The create functions fill a ChildWebViewSpec and hand it to
 * add_child_view, which sizes the view from the calling window on the UI thread. The content view
 * keeps its web origin as a property, so that destroy_exam_webview can later remove the activation
 * token from that origin's page and cookie store. Navigate and eval act only while the content
 * view exists, and succeed quietly otherwise.
 */
#include "exam_webviews.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app_config.h"
#include "host.h"
#include "session/activation_token.h"
#include "session/exam_layout.h"
#include "session/exam_scripts.h"

namespace orlix {
namespace {

using json = ResultJson;

// The exam origin a view was created for, kept on the view itself.
constexpr const char* kExamOriginProperty = "orlixExamOrigin";

QRect to_qrect(const session::PixelRect& rect) {
    return QRect(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                 static_cast<int>(rect.height));
}

// Negative client sizes become zero before they reach the layout function.
std::uint32_t clamp_u32(int value) { return value < 0 ? 0u : static_cast<std::uint32_t>(value); }

// The overlay page is served from the application's own origin, which is why it is created as an
// app page.
QUrl overlay_page_url() {
    return QUrl(QString::fromUtf8(kAppOrigin.data(), static_cast<qsizetype>(kAppOrigin.size())) +
                "/exam-overlay.html");
}

// Only these schemes are checked for a missing host in parse_absolute_url; other schemes pass
// without one.
bool is_special_scheme(const QString& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

// Reads the calling window's client size and adds the view, in one step on
// the UI thread, so that two creates of one label cannot both pass the check.
Outcome add_child_view(Host& host, const std::string& window_label, ChildWebViewSpec spec,
                       session::PixelRect (*place)(std::uint32_t, std::uint32_t),
                       std::optional<std::string> exam_origin = std::nullopt) {
    // Starts as JSON null, the success answer, and is overwritten only if a step fails.
    Outcome outcome = json(nullptr);
    host.run_on_ui_thread([&] {
        auto size = host.client_size_physical(window_label);
        if (!size) {
            outcome = Error{size.error()};
            return;
        }
        // place maps the window's client width and height to the view's rectangle. The overlay and
        // the content each pass their own layout function.
        spec.physical_geometry = to_qrect(place(clamp_u32(size->width()), clamp_u32(size->height())));
        auto view = host.create_child_webview(window_label, spec);
        if (!view) {
            outcome = Error{view.error()};
            return;
        }
        // Recorded only when the caller supplied an origin, which create_exam_webview does only
        // for http and https URLs.
        if (exam_origin) (*view)->setProperty(kExamOriginProperty, QString::fromStdString(*exam_origin));
    });
    return outcome;
}

QWebEngineView* live_view(Host& host, const char* label) {
    const HostWebView* entry = host.webview(label);
    // A missing entry yields null, which the callers treat as nothing to do.
    return entry ? entry->view.data() : nullptr;
}

// The token must not outlast the exam view in the store that later exam
// views share.
void forget_token_cookie(QWebEngineView& view, const QString& origin) {
    // The cookie carries the token key as its name and "/" as its path, and the origin URL names
    // the site it is deleted for.
    QNetworkCookie cookie(QByteArray(session::kTokenKey.data(), static_cast<qsizetype>(session::kTokenKey.size())));
    cookie.setPath("/");
    view.page()->profile()->cookieStore()->deleteCookie(cookie, QUrl(origin));
}

}  // namespace

Result<QUrl> parse_absolute_url(const std::string& text) {
    // Leading and trailing controls and spaces are not part of a URL.
    const auto is_trimmed = [](unsigned char c) { return c <= 0x20; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_trimmed(text[begin])) ++begin;
    while (end > begin && is_trimmed(text[end - 1])) --end;
    const QString trimmed = QString::fromUtf8(text.data() + begin, static_cast<qsizetype>(end - begin));
    // Input made only of spaces and controls gets the same answer as a relative URL.
    if (trimmed.isEmpty()) return Error{"relative URL without a base"};
    QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid()) return Error{url.errorString().toStdString()};
    if (url.isRelative()) return Error{"relative URL without a base"};
    if (is_special_scheme(url.scheme()) && url.host().isEmpty()) return Error{"empty host"};
    return url;
}

std::optional<std::string> web_origin(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty()) return std::nullopt;
    // A host containing ':' is an IPv6 address and gets brackets, so ::1 becomes [::1].
    if (host.contains(':')) host = "[" + host + "]";
    QString origin = scheme + "://" + host;
    const int default_port = scheme == "https" ? 443 : 80;
    if (url.port() != -1 && url.port() != default_port) origin += ":" + QString::number(url.port());
    return origin.toStdString();
}

Outcome create_exam_overlay(Host& host, const std::string& window_label, std::uint32_t max_strikes) {
    ChildWebViewSpec spec;
    spec.label = kExamOverlayLabel;
    spec.url = overlay_page_url();
    spec.kind = WebViewKind::AppPage;
    // max_strikes reaches the overlay page only through this start script.
    spec.start_scripts = {session::max_strikes_script(max_strikes), std::string(session::HOTKEY_BLOCKER_SCRIPT)};
    return add_child_view(host, window_label, std::move(spec), &session::overlay_rect);
}

Outcome create_exam_webview(Host& host, const std::string& window_label, const std::string& exam_url) {
    auto url = parse_absolute_url(exam_url);
    if (!url) return Error{url.error()};

    ChildWebViewSpec spec;
    spec.label = kExamContentLabel;
    spec.url = *url;
    // The exam site is a stranger: no bridge, no global API, no opener.
    spec.kind = WebViewKind::Remote;
    spec.user_agent = std::string(session::EXAM_USER_AGENT);
    spec.start_scripts = {std::string(session::FULLSCREEN_SHIM_SCRIPT), std::string(session::HOTKEY_BLOCKER_SCRIPT)};
    // The token is copied once; a later sign-in does not reach this view.
    const auto origin = web_origin(*url);
    // Without an http or https origin, no token script is added and no origin is stored, so
    // nothing is scrubbed on destroy.
    if (auto token = session::ACTIVATION_JWT.get(); token && origin)
        spec.start_scripts.push_back(session::token_injection_script(*origin, *token));
    return add_child_view(host, window_label, std::move(spec), &session::exam_content_rect, origin);
}

Outcome destroy_exam_overlay(Host& host) {
    auto closed = host.close_webview(kExamOverlayLabel);
    if (!closed) return Error{closed.error()};
    return json(nullptr);
}

Outcome destroy_exam_webview(Host& host) {
    QWebEngineView* view = live_view(host, kExamContentLabel);
    // With no content view, destroying succeeds and does nothing.
    if (!view) return json(nullptr);
    const QString origin = view->property(kExamOriginProperty).toString();
    std::string farewell;
    if (!origin.isEmpty()) {
        // The removal script runs as the view closes. The cookie is dropped from the profile store
        // that later exam views share.
        farewell = session::token_removal_script(origin.toStdString());
        forget_token_cookie(*view, origin);
    }
    // farewell stays empty when no origin was recorded.
    auto closed = host.close_webview(kExamContentLabel, farewell);
    if (!closed) return Error{closed.error()};
    return json(nullptr);
}

Outcome navigate_exam_webview(Host& host, const std::string& url_text) {
    auto url = parse_absolute_url(url_text);
    if (!url) return Error{url.error()};
    // The URL is checked even when no view exists, so a bad URL is still answered with an error.
    if (QWebEngineView* view = live_view(host, kExamContentLabel)) view->load(*url);
    return json(nullptr);
}

Outcome eval_exam_webview(Host& host, const std::string& js) {
    if (QWebEngineView* view = live_view(host, kExamContentLabel))
        view->page()->runJavaScript(QString::fromStdString(js));
    return json(nullptr);
}

Outcome update_overlay(Host& host, const session::OverlayUpdate& update) {
    // The update is addressed by label to the overlay view only.
    host.events().publish(session::kOverlayUpdateEvent, session::to_json(update), EmitTarget::to(kExamOverlayLabel));
    return json(nullptr);
}

Outcome request_end_exam(Host& host) {
    // Addressed to the main page only; this function ends nothing itself.
    host.events().publish(session::kEndExamRequestedEvent, json(nullptr), EmitTarget::to(kMainLabel));
    return json(nullptr);
}

}  // namespace orlix
