#pragma once
// A web view by label. App web views carry the command bridge; remote ones
// (the exam site) carry nothing of the host.

#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <string>

namespace orlix {

class Host;

enum class WebViewKind { AppPage, Remote };

// The object a page's bridge talks to over the web channel.
class Bridge : public QObject {
    Q_OBJECT
public:
    Bridge(Host& host, std::string webview_label, QObject* parent);

public slots:
    // Returns the answers ready at once (see Host::handle_message): one
    // web-channel message back instead of a response and a signal.
    QString post(const QString& message);

signals:
    void deliver(const QString& message);

private:
    Host& host_;
    std::string webview_label_;
};

// Every page of the host: whatever it shows, a file picker never brings up
// the system's file dialog (file_picker.h).
class HostPage : public QWebEnginePage {
    Q_OBJECT
public:
    HostPage(QWebEngineProfile* profile, QObject* parent);

protected:
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                            const QStringList& accepted_mime_types) override;
};

// The main web view's page: its top-level navigations pass the guard.
class GuardedPage : public HostPage {
    Q_OBJECT
public:
    using HostPage::HostPage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

struct HostWebView {
    std::string label;
    std::string window_label;
    WebViewKind kind = WebViewKind::AppPage;
    QPointer<QWebEngineView> view;
    QPointer<Bridge> bridge;
};

}  // namespace orlix
