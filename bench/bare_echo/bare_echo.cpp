// The floor the client is measured against: a bare Qt WebEngine window whose
// page talks to one native object over QWebChannel, which echoes what it is
// given. Nothing else: no scheme handler, no dispatcher, no checks.

#include <QApplication>
#include <QFile>
#include <QObject>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

class Echo : public QObject {
    Q_OBJECT
public slots:
    QString echo(const QString& text) { return text; }
};

// The page calls `window.echo(text)`, a promise of the native answer.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>bare echo</title><script>
new QWebChannel(qt.webChannelTransport, (channel) => {
  const echo = channel.objects.echo;
  window.echo = (text) => new Promise((done) => echo.echo(text, done));
  document.body.dataset.ready = '1';
});
</script></head><body><p>bare echo</p></body></html>)";

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWebEngineView view;
    auto* page = view.page();

    QFile channel_script(":/qtwebchannel/qwebchannel.js");
    channel_script.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName("qwebchannel");
    script.setSourceCode(QString::fromUtf8(channel_script.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    page->scripts().insert(script);

    Echo echo;
    QWebChannel channel;
    channel.registerObject("echo", &echo);
    page->setWebChannel(&channel, QWebEngineScript::MainWorld);

    view.resize(640, 720);
    view.setHtml(QString::fromUtf8(kPage), QUrl("https://bare-echo.invalid/"));
    view.show();
    return application.exec();
}

#include "bare_echo.moc"
