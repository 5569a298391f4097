#pragma once
// The web-view host: windows and web views by label, the app scheme, the
// command bridge with its sender check, events and framework commands.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWebEngineProfile>
#include <QSize>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app_context.h"
#include "core/dispatcher.h"
#include "core/result.h"
#include "event_bus.h"
#include "host_webview.h"

namespace orlix {

class AppSchemeHandler;

// A top-level window; its main web view fills it, child web views sit on top.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow(std::string label, QWidget* parent = nullptr);
    const std::string& label() const { return label_; }
    void set_main_view(QWebEngineView* view);
    QWebEngineView* main_view() const { return main_view_; }
    // Fits the main web view to the client area.
    void fit_main_view();
    // Whether the window may be captured (its display affinity). Kept across
    // changes of the native window, which some window flags recreate.
    void set_display_affinity(std::uint32_t affinity);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply_display_affinity();

    std::string label_;
    QPointer<QWebEngineView> main_view_;
    std::optional<std::uint32_t> display_affinity_;
};

struct WindowSpec {
    std::string label;
    std::string title;
    std::string path;  // app page path, e.g. "/index.html"
    int logical_width = 640;
    int logical_height = 720;
    bool guard_navigation = false;
};

struct ChildWebViewSpec {
    std::string label;
    QUrl url;
    WebViewKind kind = WebViewKind::AppPage;
    QRect physical_geometry;  // in the window's client area
    std::vector<std::string> start_scripts;  // main frame, document creation, in order
    // Remote views only: what every frame, worker and request of the remote
    // views presents as its user agent; empty: the engine's own.
    std::string user_agent;
};

class Host : public QObject {
    Q_OBJECT
public:
    Host(const AppContext& context, Dispatcher& dispatcher, QObject* parent = nullptr);
    ~Host() override;

    Result<HostWindow*> create_window(const WindowSpec& spec);
    Result<QWebEngineView*> create_child_webview(const std::string& window_label, const ChildWebViewSpec& spec);
    // Closes the web view at once for every lookup. A farewell script runs in
    // its page first, and the view goes when the script has run.
    Status close_webview(const std::string& label, const std::string& farewell_script = {});

    // The client area of a window in physical pixels.
    Result<QSize> client_size_physical(const std::string& window_label) const;
    // Runs `work` on the UI thread and returns when it has run; inline when
    // called there.
    void run_on_ui_thread(const std::function<void()>& work);

    HostWindow* window(const std::string& label) const;
    const HostWebView* webview(const std::string& label) const;

    EventBus& events() { return *events_; }
    // Emits from any thread; delivery happens on the UI thread.
    void post_event(std::string event, nlohmann::json payload, EmitTarget target = EmitTarget::any());

    void set_current_deep_link(std::optional<std::string> url) { current_deep_link_ = std::move(url); }
    const std::string& invoke_key() const { return invoke_key_; }
    // The app's own pages share one profile; remote views (the exam site)
    // have one of their own, with their own user agent, cookies and storage.
    QWebEngineProfile* profile() const { return profile_; }
    QWebEngineProfile* remote_profile() const { return remote_profile_; }

    // A message from a page's bridge (UI thread). Answers given while it is
    // handled come back as the call's return value, a JSON array of
    // messages (empty text when there are none); later ones as signals.
    QString handle_message(const std::string& webview_label, const QString& text);

private:
    // The answers to one page given while one of its messages is handled.
    struct RepliesInHand {
        std::string webview_label;
        std::vector<std::string> messages;
    };

    void dispatch_message(const std::string& webview_label, const QString& text);
    void prepare_profile(QWebEngineProfile* profile);
    QWebEngineView* make_view(const std::string& label, const std::string& window_label, WebViewKind kind,
                              QWidget* parent, bool guard_navigation, const std::vector<std::string>& start_scripts);
    void install_app_scripts(QWebEnginePage* page);
    void reply(const std::string& webview_label, std::uint64_t callback_id, const ResultJson& payload);
    void answer_framework_command(const HostWebView& caller, const std::string& command, const nlohmann::json& args,
                                  std::uint64_t ok_id, std::uint64_t error_id);
    QUrl app_url(const std::string& path) const;

    const AppContext& context_;
    Dispatcher& dispatcher_;
    std::string invoke_key_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineProfile* remote_profile_ = nullptr;
    AppSchemeHandler* scheme_handler_ = nullptr;
    std::unique_ptr<EventBus> events_;
    std::map<std::string, QPointer<HostWindow>> windows_;
    std::map<std::string, HostWebView> webviews_;
    std::optional<std::string> current_deep_link_;
    RepliesInHand* replies_in_hand_ = nullptr;
};

}  // namespace orlix
