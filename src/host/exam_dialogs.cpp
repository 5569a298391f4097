/*
 * Answers an exam site's alert, confirm and prompt in a panel drawn over its view, in place of the
 * engine's blocking dialogs. A start-up script replaces the three functions in each frame with a
 * synchronous request to the dialog scheme. ExamDialogSchemeHandler turns that request into
 * ExamSitePage::ask, which opens the view's one ExamDialogPanel and replies to the request once
 * the candidate answers. Calls that still reach the engine's hooks get "no" at once; an OK then
 * given in the panel is kept in earlier_answers_ for the same page's next identical question. The
 * panel holds one open question at a time and refuses every other ask while it is open.
 */
#include "exam_dialogs.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace orlix {
namespace {

// Lower-case names, used both as the path of the dialog scheme's URL and in the log; the empty
// fallback is reached only for a value outside the enumeration.
const char* kind_name(DialogKind kind) {
    switch (kind) {
    case DialogKind::Alert: return "alert";
    case DialogKind::Confirm: return "confirm";
    case DialogKind::Prompt: return "prompt";
    }
    return "";
}

// Reverses kind_name over the three kinds: "confirm" gives Confirm, while an unknown or
// differently cased name gives nullopt, which the scheme handler refuses.
std::optional<DialogKind> kind_of(const QString& name) {
    for (auto kind : {DialogKind::Alert, DialogKind::Confirm, DialogKind::Prompt})
        if (name == QLatin1String(kind_name(kind))) return kind;
    return std::nullopt;
}

// Only http and https have a default port here. Any other scheme gives -1, so for such a URL
// without a port both port_of and default_port give -1, and no port is added to the title.
int default_port(const QString& scheme) { return scheme == "https" ? 443 : scheme == "http" ? 80 : -1; }
int port_of(const QUrl& url) { return url.port(default_port(url.scheme())); }

// Cuts a message to kDialogMessageShown UTF-16 units and appends an ellipsis. The script sends one
// unit more than the limit (two, if one would split a surrogate pair), so a message of exactly
// 3000 units passes unchanged while a longer one is marked as cut.
QString shown_message(const QString& message) {
    if (message.size() <= kDialogMessageShown) return message;
    // Keeps surrogate pairs whole: if unit 2999 starts a pair, only 2999 units are kept, so the
    // ellipsis never follows half a character.
    const int end = message.at(kDialogMessageShown - 1).isHighSurrogate() ? kDialogMessageShown - 1 : kDialogMessageShown;
    return message.left(end) + QChar(0x2026);
}

// The panel's greatest width in pixels, and the gap kept on each side when the view is narrower
// than that.
constexpr int kPanelWidth = 460;
constexpr int kPanelMargin = 20;

}  // namespace

// Host syntax makes the web view label the URL's host, which the handler uses to find the page;
// the registration has to happen before the application object exists.
void register_exam_dialog_scheme() {
    QWebEngineUrlScheme scheme(kExamDialogScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Reached from the exam site's frames whatever their content policy: the
    // site's policy must not decide whether the candidate is asked.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Builds the script by splicing the scheme, label, probe text and length limit into the
// JavaScript. In the page, install marks each window with a shared symbol so that it is patched
// only once, and keeps the original functions. Each replacement first probes the frame with the
// original confirm and returns the refused value (undefined, false or null) when the frame may not
// show dialogs. Otherwise it sends a synchronous GET and maps the JSON reply. If the request
// throws, it falls back to the original, which then reaches the page's hooks.
std::string exam_dialog_script(const std::string& webview_label) {
    return R"JS((function () {
  var base = ')JS" + std::string(kExamDialogScheme) + "://" + webview_label + R"JS(/';
  var probe = ')JS" + std::string(kDialogsAllowedProbe) + R"JS(';
  var longest = )JS" + std::to_string(kDialogMessageShown) + R"JS(;
  var mark = Symbol.for('orlix-dialogs');
  function text(value) { return value === undefined ? '' : String(value); }
  // Only what the panel shows, and one character to tell it was cut.
  function cut(message) {
    var end = longest + 1;
    if (/[\uD800-\uDBFF]/.test(message.charAt(end - 1))) end += 1;
    return message.slice(0, end);
  }
  function install(win) {
    try {
      if (win[mark]) return;
      Object.defineProperty(win, mark, { value: true });
    } catch (e) { return; }  // another origin's window
    var original = { alert: win.alert, confirm: win.confirm, prompt: win.prompt };
    var Request = win.XMLHttpRequest;
    // The engine's own dialog tells whether this frame may show one at all
    // (a sandbox without allow-modals, a page being unloaded): refused, it
    // never reaches the hooks, which answer the probe yes.
    function allowed() { return original.confirm.call(win, probe) === true; }
    function ask(kind, message, value) {
      var request = new Request();
      request.open('GET', base + kind + '?message=' + encodeURIComponent(cut(text(message))) +
                   '&value=' + encodeURIComponent(text(value)), false);
      request.send();
      return JSON.parse(request.responseText);
    }
    function replace(kind, refused, result) {
      win[kind] = function (message, value) {
        if (!allowed()) return refused;
        var answer;
        try { answer = ask(kind, message, value); } catch (e) { return original[kind].apply(win, arguments); }
        return result(answer);
      };
    }
    replace('alert', undefined, function () { return undefined; });
    replace('confirm', false, function (answer) { return answer.ok; });
    replace('prompt', null, function (answer) { return answer.ok ? answer.value : null; });
  }
  install(window);
  // A frame the page writes itself (about:blank) gets no start-up script of
  // its own: it is reached when its page reaches into it.
  [window.HTMLIFrameElement, window.HTMLFrameElement].forEach(function (type) {
    if (!type) return;
    ['contentWindow', 'contentDocument'].forEach(function (name) {
      var own = Object.getOwnPropertyDescriptor(type.prototype, name);
      if (!own || !own.get) return;
      Object.defineProperty(type.prototype, name, {
        configurable: true,
        enumerable: own.enumerable,
        get: function () {
          var result = own.get.call(this);
          var win = name === 'contentWindow' ? result : result && result.defaultView;
          if (win) install(win);
          return result;
        }
      });
    });
  });
})();)JS";
}

QString dialog_title(const QUrl& asking_origin, const QUrl& main_frame_url) {
    const QString host = asking_origin.host();
    if (host.isEmpty()) return QStringLiteral("An embedded page on this page says");
    QString name = host.contains(':') ? '[' + host + ']' : host;
    if (port_of(asking_origin) != default_port(asking_origin.scheme()))
        name += ':' + QString::number(port_of(asking_origin));
    // The main-frame test compares scheme, host and effective port, so an http page and an https
    // page of one host count as different origins.
    const bool main_frame_origin = asking_origin.scheme() == main_frame_url.scheme() &&
                                   host == main_frame_url.host() && port_of(asking_origin) == port_of(main_frame_url);
    return main_frame_origin ? name + " says" : "An embedded page at " + name + " says";
}

// ---- the panel -------------------------------------------------------------

ExamDialogPanel::ExamDialogPanel(QWidget* view) : QFrame(view) {
    // The object name limits the style sheet to the panel itself, so its child widgets keep their
    // own look.
    setObjectName("orlixExamDialog");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet("#orlixExamDialog { background: white; border: 1px solid #888; border-radius: 6px; }");
    title_ = new QLabel(this);
    // Plain text stops a page's message or host name from being rendered as rich-text markup.
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    hint_ = new QLabel(QStringLiteral("The page takes your answer when you do again what you just did."), this);
    hint_->setWordWrap(true);
    input_ = new QLineEdit(this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Both buttons end in answer, which closes the question and calls its responder once.
    connect(ok_, &QPushButton::clicked, this, [this] { answer(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] { answer(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addWidget(hint_);
    layout->addWidget(input_);
    layout->addLayout(buttons);
    hide();
}

ExamDialogPanel::~ExamDialogPanel() {
    // Whoever still waits hears "cancel": the page is going.
    clear();
}

void ExamDialogPanel::ask(DialogKind kind, const QString& title, const QString& message, const QString& value,
                          bool answer_applies_later, QObject* request, DialogResponder respond) {
    // One question at a time: a second caller gets a default DialogAnswer (ok false, empty value)
    // immediately, and the open question is left as it is.
    if (question_) {
        if (respond) respond(DialogAnswer{});
        return;
    }
    std::fprintf(stderr, "[Orlix] the exam site opened a %s dialog: %s\n", kind_name(kind), qPrintable(title));
    std::fflush(stderr);
    // Each question gets a fresh id, so the destroyed-request connection of an earlier question
    // cannot close a later one.
    const std::uint64_t id = ++asked_;
    question_ = Question{id, kind, std::move(respond)};
    // When the request object is destroyed, the question is dropped and hidden without calling the
    // responder, because the reply has nowhere to go.
    if (request)
        connect(request, &QObject::destroyed, this, [this, id] {
            if (question_ && question_->id == id) {
                question_.reset();
                hide();
            }
        });
    title_->setText(title);
    message_->setText(shown_message(message));
    // The hint shows only when the answer is stored for a repeated question, and never for an
    // alert.
    hint_->setVisible(answer_applies_later && kind != DialogKind::Alert);
    input_->setVisible(kind == DialogKind::Prompt);
    // The value is set even when the field is hidden; answer reads it back as DialogAnswer::value
    // for every kind.
    input_->setText(value);
    cancel_->setVisible(kind != DialogKind::Alert);
    QWidget* view = parentWidget();
    // For example, a 400-pixel view gives 400 - 40 = 360; a view under 40 pixels gives 0 rather
    // than a negative width.
    const int width = std::max(0, std::min(kPanelWidth, view->width() - 2 * kPanelMargin));
    setFixedWidth(width);
    adjustSize();
    // Centred horizontally and placed a third of the way down the free space; a panel taller than
    // the view is pinned to the top.
    move((view->width() - width) / 2, std::max(0, (view->height() - height()) / 3));
    show();
    raise();
    // Focus goes to the field with its text selected, so typing replaces the default; for the
    // other kinds OK takes the focus.
    if (kind == DialogKind::Prompt) {
        input_->setFocus();
        input_->selectAll();
    } else {
        ok_->setFocus();
    }
}

// The question is moved out and reset before the responder runs, so a responder that calls ask
// again finds the panel free.
void ExamDialogPanel::clear() {
    if (!question_) return;
    Question question = std::move(*question_);
    question_.reset();
    hide();
    if (question.respond) question.respond(DialogAnswer{});
}

void ExamDialogPanel::answer(bool ok) {
    if (!question_) return;
    Question question = std::move(*question_);
    question_.reset();
    hide();
    // An alert always answers ok, whichever button or key closed it; the value is the field's text
    // even for a confirm.
    DialogAnswer given{ok || question.kind == DialogKind::Alert, input_->text()};
    if (question.respond) question.respond(given);
}

// While the panel has focus, Enter and Return accept and Escape cancels; other keys go to the base
// class.
void ExamDialogPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return answer(true);
    case Qt::Key_Escape: return answer(false);
    default: return QFrame::keyPressEvent(event);
    }
}

// ---- the page --------------------------------------------------------------

bool ExamSitePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    // Any main-frame navigation request drops the stored answers and cancels the open question
    // before the base class decides on it.
    if (is_main_frame) {
        earlier_answers_.clear();
        if (panel_) panel_->clear();
    }
    return HostPage::acceptNavigationRequest(url, type, is_main_frame);
}

// The panel is created on first use as a child of the page's view. The QPointer becomes null if
// the view deletes the panel, and a page with no view gets null.
ExamDialogPanel* ExamSitePage::panel() {
    if (!panel_) {
        QWebEngineView* view = QWebEngineView::forPage(this);
        if (!view) return nullptr;
        panel_ = new ExamDialogPanel(view);
    }
    return panel_;
}

// Used for the scheme's requests. The reply goes straight to the waiting frame, so nothing is
// stored; without a view the request is answered "no".
void ExamSitePage::ask(DialogKind kind, const QUrl& asking_origin, const QString& message, const QString& value,
                       QObject* request, DialogResponder respond) {
    if (ExamDialogPanel* shown = panel())
        return shown->ask(kind, dialog_title(asking_origin, url()), message, value, false, request,
                          std::move(respond));
    if (respond) respond(DialogAnswer{});
}

// A stored answer is used at most once: it is erased on lookup and given only if the page URL
// still matches and it is under 30 seconds old. Otherwise the panel asks, and the hook gets "no"
// now.
DialogAnswer ExamSitePage::answer_given_earlier(DialogKind kind, const QUrl& origin, const QString& message,
                                                const QString& value) {
    // The key is the kind and the message only, so a prompt repeated with a different default
    // value still receives the stored answer.
    const auto key = std::make_pair(kind, message);
    const auto now = std::chrono::steady_clock::now();
    if (auto it = earlier_answers_.find(key); it != earlier_answers_.end()) {
        const EarlierAnswer earlier = it->second;
        earlier_answers_.erase(it);
        if (earlier.page == url() && now - earlier.given < kEarlierAnswerLife) return earlier.answer;
    }
    if (ExamDialogPanel* shown = panel())
        shown->ask(kind, dialog_title(origin, url()), message, value, true, nullptr,
                   [key, page = QPointer<ExamSitePage>(this), asked_on = url()](const DialogAnswer& a) {
                       if (page && a.ok)
                           page->earlier_answers_[key] = EarlierAnswer{a, asked_on, std::chrono::steady_clock::now()};
                   });
    return DialogAnswer{};
}

// Nothing waits on an alert, so there is no responder and nothing is stored.
void ExamSitePage::javaScriptAlert(const QUrl& origin, const QString& message) {
    if (ExamDialogPanel* shown = panel())
        shown->ask(DialogKind::Alert, dialog_title(origin, url()), message, {}, false, nullptr, nullptr);
}

bool ExamSitePage::javaScriptConfirm(const QUrl& origin, const QString& message) {
    // The script's probe gets yes without a panel; reaching this hook at all means the frame may
    // show dialogs.
    if (message == QLatin1String(kDialogsAllowedProbe)) return true;
    return answer_given_earlier(DialogKind::Confirm, origin, message, {}).ok;
}

bool ExamSitePage::javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result) {
    const DialogAnswer answer = answer_given_earlier(DialogKind::Prompt, origin, message, value);
    // The result is written only on OK, which leaves the engine's own value when the answer is no.
    if (answer.ok && result) *result = answer.value;
    return answer.ok;
}

// ---- the scheme ------------------------------------------------------------

ExamDialogSchemeHandler::ExamDialogSchemeHandler(std::function<ExamSitePage*(const std::string&)> page_of,
                                                 QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), page_of_(std::move(page_of)) {}

void ExamDialogSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const auto kind = kind_of(url.path().mid(1));
    ExamSitePage* page = page_of_(url.host().toStdString());
    if (job->requestMethod() != "GET" || !kind || !page) return job->fail(QWebEngineUrlRequestJob::RequestDenied);
    const QUrlQuery query(url);
    // The job is passed as the request, so an aborted request closes its question; the initiator
    // is the asking frame's origin, which sets the title.
    page->ask(*kind, job->initiator(), query.queryItemValue("message", QUrl::FullyDecoded),
              query.queryItemValue("value", QUrl::FullyDecoded), job,
              [job = QPointer<QWebEngineUrlRequestJob>(job)](const DialogAnswer& answer) {
                  if (!job) return;  // the page has gone
                  // The buffer is a child of the job and is freed with it; the ok and value keys
                  // are what the script reads.
                  auto* body = new QBuffer(job);
                  body->setData(QJsonDocument(QJsonObject{{"ok", answer.ok}, {"value", answer.value}})
                                    .toJson(QJsonDocument::Compact));
                  body->open(QIODevice::ReadOnly);
                  job->reply("application/json", body);
              });
}

}  // namespace orlix
