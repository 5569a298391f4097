/*
 * Creates and owns the application's windows and web views, and carries command messages between
 * the app's pages and the native side. Two profiles keep app pages and remote pages apart.
 * make_view picks the page type and installs the start-up scripts; for app pages it also sets up a
 * web channel bridge whose post reaches handle_message. dispatch_message checks the sender, the
 * launch key and the message's shape, then answers framework commands itself or hands the others
 * to the dispatcher, whose answers come back through reply. Replies produced while a message is
 * handled are returned from post as one JSON array; later ones go out through the bridge's deliver
 * signal.
 */
#include "host.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app_scheme.h"
#include "bridge_script.h"
#include "exam_dialogs.h"
#include "file_picker.h"
#include "navigation_guard.h"
#include "opener_script.h"
#include "test_ca.h"
#include "platform/platform.h"

namespace orlix {
namespace {

using nlohmann::json;

// Uses the view's length, so the text need not end in a null character.
QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void log_refused(const std::string& webview_label, const char* why) {
    std::fprintf(stderr, "[Orlix] refused a command message from web view %s: %s\n", webview_label.c_str(), why);
    std::fflush(stderr);
}

// Runs in the page's main JavaScript world as the document is created, in the top frame only;
// callers that need every frame turn sub-frames on afterwards.
QWebEngineScript document_creation_script(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// Both the scheme and the host must match the app's, so another host under the same scheme is not
// the app origin.
bool is_app_origin(const QUrl& url) {
    return url.scheme() == qstr(kAppScheme) && url.host() == qstr(kAppHost);
}

// Shared and service workers take the engine's built-in user agent, not
// their profile's; their requests get the profile's here.
class UserAgentInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    // The interceptor is parented to the profile and is deleted with it.
    explicit UserAgentInterceptor(QWebEngineProfile* profile)
        : QWebEngineUrlRequestInterceptor(profile), profile_(profile) {}
    // Called on the UI thread, where the profile lives.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // Reads the profile's user agent on every request, so a later change to it applies at
        // once.
        info.setHttpHeader("User-Agent", profile_->httpUserAgent().toUtf8());
    }

private:
    QWebEngineProfile* profile_;
};

// How long a closing view may take to run its farewell script.
constexpr int kFarewellTimeoutMs = 2000;

}  // namespace

// ---- windows ---------------------------------------------------------------

HostWindow::HostWindow(std::string label, QWidget* parent) : QWidget(parent), label_(std::move(label)) {}

// Sizes the view to the window right away, and again on each resize.
void HostWindow::set_main_view(QWebEngineView* view) {
    main_view_ = view;
    fit_main_view();
}

void HostWindow::fit_main_view() {
    if (main_view_) main_view_->setGeometry(rect());
}

// Remembered so that it can be applied again when the native window is replaced.
void HostWindow::set_display_affinity(std::uint32_t affinity) {
    display_affinity_ = affinity;
    apply_display_affinity();
}

// Nothing is applied until an affinity has been set.
void HostWindow::apply_display_affinity() {
    // Between a native window's end and its successor there is none to set.
    if (display_affinity_ && internalWinId() != 0)
        platform::platform().window_control().set_display_affinity(static_cast<std::uintptr_t>(internalWinId()),
                                                                   *display_affinity_);
}

// WinIdChange means a new native window, which does not carry over the old window's affinity.
bool HostWindow::event(QEvent* event) {
    if (event->type() == QEvent::WinIdChange) apply_display_affinity();
    return QWidget::event(event);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_main_view();
}

// ---- pages -----------------------------------------------------------------

Bridge::Bridge(Host& host, std::string webview_label, QObject* parent)
    : QObject(parent), host_(host), webview_label_(std::move(webview_label)) {}

// The returned text holds the replies produced during the call (see handle_message).
QString Bridge::post(const QString& message) { return host_.handle_message(webview_label_, message); }

HostPage::HostPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // Every file system access request of the page is answered by answer_file_access.
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this, &answer_file_access);
}

// The accepted types and the old file list are ignored; only the mode decides.
QStringList HostPage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&) {
    return choose_files_in_toolkit_dialog(QWebEngineView::forPage(this), mode);
}

// Only main-frame navigations are checked; sub-frames always load.
bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
    return !is_main_frame || main_navigation_guard(url);
}

// ---- host ------------------------------------------------------------------

Host::Host(const AppContext& context, Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), context_(context), dispatcher_(dispatcher), invoke_key_(generate_invoke_key()) {
    // The app's pages and the remote pages each have a profile of their own:
    // a profile's user agent reaches every frame, worker and request of its
    // pages, where a page's own stops at its main frame. Sign-in puts its
    // cookies into both stores. Off the record: nothing of a session
    // outlasts the process.
    scheme_handler_ = new AppSchemeHandler(*context_.assets, context_.config.csp, this);
    // Both profiles share one app scheme handler; only the remote one rewrites worker user agents
    // and serves the dialog scheme.
    profile_ = new QWebEngineProfile(this);
    prepare_profile(profile_);
    remote_profile_ = new QWebEngineProfile(this);
    prepare_profile(remote_profile_);
    remote_profile_->setUrlRequestInterceptor(new UserAgentInterceptor(remote_profile_));
    // The exam site's dialogs reach the panel of its own view only.
    auto page_of = [this](const std::string& label) -> ExamSitePage* {
        const HostWebView* entry = webview(label);
        return entry && entry->kind == WebViewKind::Remote ? qobject_cast<ExamSitePage*>(entry->view->page())
                                                           : nullptr;
    };
    remote_profile_->installUrlSchemeHandler(kExamDialogScheme, new ExamDialogSchemeHandler(page_of, this));
    // The bus delivers page events through reply, so they travel like command replies and stop
    // once the view is gone.
    events_ = std::make_unique<EventBus>([this](const std::string& label, std::uint64_t callback, const json& event) {
        reply(label, callback, event);
    });
}

// Off Windows, only the leading "Mozilla/5.0 (...)" platform part of the default user agent is
// replaced; the engine and version parts stay.
void Host::prepare_profile(QWebEngineProfile* profile) {
#ifndef _WIN32
    // Off Windows the pages run on the simulated Windows machine: they see
    // the user agent they would see there.
    profile->setHttpUserAgent(profile->httpUserAgent().replace(QRegularExpression("^Mozilla/5\\.0 \\([^)]*\\)"),
                                                               "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
#endif
    // A link to a scheme the engine does not serve itself (mailto:, a
    // settings page, any program's protocol) would start that program over
    // the kiosk; no page may do so, whether by click, script or form.
    profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // Each profile needs the handler installed in order to serve the app scheme.
    profile->installUrlSchemeHandler(QByteArray(kAppScheme.data(), kAppScheme.size()), scheme_handler_);
}

Host::~Host() {
    // Views go before the profile they use.
    for (auto& [label, window] : windows_)
        if (window) delete window.data();
}

// For example, "/index.html" gives the app scheme and host with that path.
QUrl Host::app_url(const std::string& path) const {
    QUrl url;
    url.setScheme(qstr(kAppScheme));
    url.setHost(qstr(kAppHost));
    url.setPath(QString::fromStdString(path));
    return url;
}

HostWindow* Host::window(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

// A label whose view has already been destroyed counts as not found.
const HostWebView* Host::webview(const std::string& label) const {
    auto it = webviews_.find(label);
    return it == webviews_.end() || !it->second.view ? nullptr : &it->second;
}

// The bridge script carries this launch's invoke key and the app origin, which dispatch_message
// checks on every message.
void Host::install_app_scripts(QWebEnginePage* page) {
    auto& scripts = page->scripts();
    scripts.insert(document_creation_script("orlix-bridge", QString::fromStdString(bridge_script(
                                                                invoke_key_, std::string(kAppOrigin)))));
    if (context_.global_api_scripts) {
        int index = 0;
        // Numbered names keep each global API script a separate entry.
        for (auto source : *context_.global_api_scripts)
            scripts.insert(document_creation_script(QString("orlix-global-api-%1").arg(index++), qstr(source)));
    }
    scripts.insert(document_creation_script("orlix-opener", qstr(opener_click_script())));
}

// guard_navigation takes precedence: a guarded view gets a GuardedPage even when it is remote, and
// so no exam dialog handling.
QWebEngineView* Host::make_view(const std::string& label, const std::string& window_label, WebViewKind kind,
                                QWidget* parent, bool guard_navigation, const std::vector<std::string>& start_scripts) {
    auto* view = new QWebEngineView(parent);
    QWebEngineProfile* profile = kind == WebViewKind::Remote ? remote_profile_ : profile_;
    QWebEnginePage* page = guard_navigation               ? new GuardedPage(profile, view)
                           : kind == WebViewKind::Remote ? new ExamSitePage(profile, view)
                                                         : new HostPage(profile, view);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
#ifdef ORLIX_TEST_CA_FILE
    accept_test_ca_certificates(page, label, ORLIX_TEST_CA_FILE);
#endif

    HostWebView entry{label, window_label, kind, view, nullptr};
    // Only app pages get the bridge, clipboard access and the camera rule; remote pages have no
    // channel to send commands on.
    if (kind == WebViewKind::AppPage) {
        auto* bridge = new Bridge(*this, label, page);
        auto* channel = new QWebChannel(page);
        channel->registerObject("bridge", bridge);
        page->setWebChannel(channel, QWebEngineScript::MainWorld);
        install_app_scripts(page);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
        entry.bridge = bridge;
        // The camera is for the app's own pages only.
        connect(page, &QWebEnginePage::featurePermissionRequested, page,
                [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                    // Only video capture from the app origin is granted; every other feature, and
                    // every other origin, is denied.
                    const bool grant = feature == QWebEnginePage::MediaVideoCapture && is_app_origin(origin);
                    page->setFeaturePermission(origin, feature,
                                               grant ? QWebEnginePage::PermissionGrantedByUser
                                                     : QWebEnginePage::PermissionDeniedByUser);
                });
    }
    // The caller's scripts run in the top frame only, unlike the dialog script below.
    int index = 0;
    for (const auto& source : start_scripts)
        page->scripts().insert(
            document_creation_script(QString("orlix-start-%1").arg(index++), QString::fromStdString(source)));
    if (kind == WebViewKind::Remote) {
        // Every frame's dialogs, not only the top document's (exam_dialogs.h).
        auto dialogs = document_creation_script("orlix-dialogs", QString::fromStdString(exam_dialog_script(label)));
        dialogs.setRunsOnSubFrames(true);
        page->scripts().insert(dialogs);
    }
    // The entry is stored last; until then, webview lookups for this label find nothing.
    webviews_[label] = entry;
    return view;
}

// Labels are shared between windows and web views, because a window's main view takes the window's
// label.
Result<HostWindow*> Host::create_window(const WindowSpec& spec) {
    if (windows_.count(spec.label) || webviews_.count(spec.label))
        return Error{"a window with label `" + spec.label + "` already exists"};
    auto* window = new HostWindow(spec.label);
    window->setWindowTitle(QString::fromStdString(spec.title));
    window->resize(spec.logical_width, spec.logical_height);
    // Centres the window on the primary screen's usable area, when there is a primary screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    windows_[spec.label] = window;
    auto* view = make_view(spec.label, spec.label, WebViewKind::AppPage, window, spec.guard_navigation, {});
    window->set_main_view(view);
    view->load(app_url(spec.path));
    window->show();
    return window;
}

Result<QWebEngineView*> Host::create_child_webview(const std::string& window_label, const ChildWebViewSpec& spec) {
    HostWindow* parent = window(window_label);
    if (!parent) return Error{"window not found: " + window_label};
    if (webview(spec.label)) return Error{"a webview with label `" + spec.label + "` already exists"};
    // The user agent is set on the shared remote profile, so it applies to every remote view, not
    // only this one.
    if (!spec.user_agent.empty()) {
        if (spec.kind != WebViewKind::Remote) return Error{"only a remote web view takes a user agent of its own"};
        remote_profile_->setHttpUserAgent(QString::fromStdString(spec.user_agent));
    }
    auto* view = make_view(spec.label, window_label, spec.kind, parent, false, spec.start_scripts);
    // The spec is in physical pixels: at ratio 1.5, a width of 1920 becomes 1280 logical pixels,
    // truncated.
    const qreal ratio = parent->devicePixelRatioF();
    const QRect& g = spec.physical_geometry;
    view->setGeometry(QRect(static_cast<int>(g.x() / ratio), static_cast<int>(g.y() / ratio),
                            static_cast<int>(g.width() / ratio), static_cast<int>(g.height() / ratio)));
    view->load(spec.url);
    view->show();
    view->raise();
    return view;
}

// An unknown label is not an error. The entry and its event listeners go before the view itself,
// so replies and events stop at once.
Status Host::close_webview(const std::string& label, const std::string& farewell_script) {
    auto it = webviews_.find(label);
    if (it == webviews_.end()) return ok_status();
    QPointer<QWebEngineView> view = it->second.view;
    webviews_.erase(it);
    events_->forget_webview(label);
    if (!view) return ok_status();
    view->hide();
    if (farewell_script.empty()) {
        view->deleteLater();
        return ok_status();
    }
    // A page that never answers must not keep its view alive.
    view->page()->runJavaScript(QString::fromStdString(farewell_script), [view](const QVariant&) {
        if (view) view->deleteLater();
    });
    // The timer takes the view as its context, so it is dropped if the view goes first.
    QTimer::singleShot(kFarewellTimeoutMs, view, [view] {
        if (view) view->deleteLater();
    });
    return ok_status();
}

// For example, 1280 by 720 logical at ratio 1.25 gives 1600 by 900; lround rounds to the nearest
// pixel.
Result<QSize> Host::client_size_physical(const std::string& window_label) const {
    HostWindow* target = window(window_label);
    if (!target) return Error{"window not found: " + window_label};
    const qreal ratio = target->devicePixelRatioF();
    const QSize logical = target->size();
    return QSize(static_cast<int>(std::lround(logical.width() * ratio)),
                 static_cast<int>(std::lround(logical.height() * ratio)));
}

// On the UI thread the work runs directly; otherwise the caller blocks until it has run there,
// which is why capturing work by reference holds. A thread that the UI thread is waiting on must
// not call this.
void Host::run_on_ui_thread(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) return work();
    QMetaObject::invokeMethod(this, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

// Always queued, even on the UI thread, so publishing happens later in the event loop and page
// deliveries run on the UI thread.
void Host::post_event(std::string event, json payload, EmitTarget target) {
    QMetaObject::invokeMethod(
        this,
        [this, event = std::move(event), payload = std::move(payload), target = std::move(target)] {
            events_->publish(event, payload, target);
        },
        Qt::QueuedConnection);
}

void Host::reply(const std::string& webview_label, std::uint64_t callback_id, const ResultJson& payload) {
    const HostWebView* target = webview(webview_label);
    if (!target || !target->bridge) return;  // the page has gone; nothing waits any more
    ResultJson message = {{"callback", callback_id}, {"payload", payload}};
    // Invalid UTF-8 is replaced instead of throwing.
    std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    // While handle_message runs for this view, its replies are collected to be returned from post;
    // replies for other views go out through their signal.
    if (replies_in_hand_ && replies_in_hand_->webview_label == webview_label) {
        replies_in_hand_->messages.push_back(std::move(text));
        return;
    }
    emit target->bridge->deliver(QString::fromStdString(text));
}

// For example, two replies give "[m1,m2]" and none gives an empty string. The previous collector
// is restored afterwards, so a nested call does not lose the outer call's replies.
QString Host::handle_message(const std::string& webview_label, const QString& text) {
    RepliesInHand replies{webview_label, {}};
    RepliesInHand* outer = std::exchange(replies_in_hand_, &replies);
    dispatch_message(webview_label, text);
    replies_in_hand_ = outer;
    if (replies.messages.empty()) return {};
    std::string joined = "[";
    for (const auto& message : replies.messages) joined += (joined.size() > 1 ? "," : "") + message;
    return QString::fromStdString(joined + "]");
}

void Host::dispatch_message(const std::string& webview_label, const QString& text) {
    const HostWebView* caller = webview(webview_label);
    // Only the app's own pages may send commands: the sender must be an app
    // web view showing a page of the app origin, and know this launch's key.
    if (!caller || caller->kind != WebViewKind::AppPage) return log_refused(webview_label, "not an app web view");
    if (!is_app_origin(caller->view->page()->url())) return log_refused(webview_label, "page is not an app page");
    // Parses without exceptions: invalid text gives a discarded value, which is not an object and
    // so fails the key check.
    json message = json::parse(text.toStdString(), nullptr, false);
    if (!message.is_object() || !message.value("key", json()).is_string() ||
        message["key"].get<std::string>() != invoke_key_)
        return log_refused(webview_label, "invalid invoke key");
    // The callback and error ids must be unsigned integers; args must be a JSON string, which is
    // parsed separately below.
    if (!message.value("cmd", json()).is_string() || !message.value("callback", json()).is_number_unsigned() ||
        !message.value("error", json()).is_number_unsigned() || !message.value("args", json()).is_string())
        return log_refused(webview_label, "malformed message");

    const std::string command = message["cmd"].get<std::string>();
    const auto ok_id = message["callback"].get<std::uint64_t>();
    const auto error_id = message["error"].get<std::uint64_t>();
    // bytes is optional and defaults to false.
    const bool bytes = message.value("bytes", false);
    json args = json::parse(message["args"].get<std::string>(), nullptr, false);
    // Bad argument JSON goes to the error callback, since both ids are already known.
    if (args.is_discarded()) return reply(webview_label, error_id, json("invalid JSON in the arguments"));

    // Framework commands are checked against the command permissions and answered here, never by
    // the dispatcher.
    if (command.starts_with(kFrameworkCommandPrefix)) {
        PageOrigin origin{true, caller->window_label, caller->label};
        if (auto refused = check_framework_command(context_.command_permissions, command, origin))
            return reply(webview_label, error_id, json(*refused));
        return answer_framework_command(*caller, command, args, ok_id, error_id);
    }

    CommandRequest request;
    request.name = command;
    request.args = std::move(args);
    request.bytes_payload = bytes;
    // The caller's window label is left empty when its window is gone.
    request.caller = Caller{caller->label, window(caller->window_label) ? caller->window_label : std::string()};
    // The dispatcher may answer from any thread; the reply is moved to the UI thread before it
    // touches any view.
    request.reply = [this, webview_label, ok_id, error_id](Outcome outcome) {
        auto deliver = [this, webview_label, ok_id, error_id, outcome = std::move(outcome)] {
            if (outcome.ok()) reply(webview_label, ok_id, outcome.value());
            else reply(webview_label, error_id, json(outcome.error()));
        };
        if (QThread::currentThread() == thread()) deliver();
        else QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
    };
    // A false result means no handler took the command, which is reported as command not found.
    if (!dispatcher_.invoke_dispatch(std::move(request)))
        reply(webview_label, error_id, json(command_not_found(command)));
}

void Host::answer_framework_command(const HostWebView& caller, const std::string& command, const json& args,
                                    std::uint64_t ok_id, std::uint64_t error_id) {
    const std::string label = caller.label;
    // Every failure goes to the error callback as a text message.
    auto fail = [&](const std::string& text) { reply(label, error_id, json(text)); };
    // Gives nullopt when args is not an object, or when the key is missing or not a string.
    auto text_arg = [&](const char* key) -> std::optional<std::string> {
        if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return std::nullopt;
        return args[key].get<std::string>();
    };

    if (command == "plugin:event|listen") {
        auto event = text_arg("event");
        if (!event || !args.contains("handler") || !args["handler"].is_number_unsigned())
            return fail("invalid args for command " + command);
        // The answer is the new listener's id, which the page later passes to unlisten.
        auto id = events_->listen(*event, label, args["handler"].get<std::uint64_t>());
        return reply(label, ok_id, json(id));
    }
    if (command == "plugin:event|unlisten") {
        auto event = text_arg("event");
        if (!event || !args.contains("eventId") || !args["eventId"].is_number_unsigned())
            return fail("invalid args for command " + command);
        events_->unlisten(*event, args["eventId"].get<std::uint64_t>());
        return reply(label, ok_id, nullptr);
    }
    if (command == "plugin:event|emit" || command == "plugin:event|emit_to") {
        auto event = text_arg("event");
        if (!event) return fail("invalid args for command " + command);
        EmitTarget target = EmitTarget::any();
        // Accepted targets are a label string, an object with a string label, or an object whose
        // kind is "Any", which keeps every target; anything else fails.
        if (command == "plugin:event|emit_to") {
            const json& t = args.value("target", json());
            if (t.is_string()) target = EmitTarget::to(t.get<std::string>());
            else if (t.is_object() && t.value("label", json()).is_string())
                target = EmitTarget::to(t["label"].get<std::string>());
            else if (!(t.is_object() && t.value("kind", "") == "Any"))
                return fail("invalid args for command " + command);
        }
        // A missing payload publishes null. Delivery happens synchronously here, so a listener on
        // the sending view gets its event inside the same post reply.
        events_->publish(*event, args.value("payload", json()), target);
        return reply(label, ok_id, nullptr);
    }
    if (command == "plugin:deep-link|get_current") {
        // A deep link is answered as a one-element array, and no deep link as null.
        return reply(label, ok_id, current_deep_link_ ? json::array({*current_deep_link_}) : json());
    }
    if (command == "plugin:opener|open_url") {
        auto url = text_arg("url");
        if (!url) return fail("invalid args for command " + command);
        // The URL must fall within the opener scope first; only then is it handed to the desktop
        // to open.
        if (!opener_scope_allows(context_.command_permissions, *url)) return fail("Not allowed to open url " + *url);
        if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(*url))))
            return fail("no application could open " + *url);
        return reply(label, ok_id, nullptr);
    }
    // Any other framework command is reported as unavailable.
    fail("command " + command + " is not available in this build");
}

}  // namespace orlix
