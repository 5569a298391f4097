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

const char* kind_name(DialogKind kind) {
    switch (kind) {
    case DialogKind::Alert: return "alert";
    case DialogKind::Confirm: return "confirm";
    case DialogKind::Prompt: return "prompt";
    }
    return "";
}

std::optional<DialogKind> kind_of(const QString& name) {
    for (auto kind : {DialogKind::Alert, DialogKind::Confirm, DialogKind::Prompt})
        if (name == QLatin1String(kind_name(kind))) return kind;
    return std::nullopt;
}

constexpr int kPanelWidth = 460;
constexpr int kPanelMargin = 20;

}  // namespace

void register_exam_dialog_scheme() {
    QWebEngineUrlScheme scheme(kExamDialogScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Reached from the exam site's origin; a site whose content policy
    // forbids it has its dialogs answered the later way (exam_dialogs.h).
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::string exam_dialog_script(const std::string& webview_label) {
    return R"JS((function () {
  var base = ')JS" + std::string(kExamDialogScheme) + "://" + webview_label + R"JS(/';
  var original = { alert: window.alert, confirm: window.confirm, prompt: window.prompt };
  function text(value) { return value === undefined ? '' : String(value); }
  function ask(kind, message, value) {
    var request = new XMLHttpRequest();
    request.open('GET', base + kind + '?message=' + encodeURIComponent(text(message)) +
                 '&value=' + encodeURIComponent(text(value)), false);
    request.send();
    return JSON.parse(request.responseText);
  }
  function replace(kind, result) {
    window[kind] = function (message, value) {
      var answer;
      try { answer = ask(kind, message, value); } catch (e) { return original[kind].apply(window, arguments); }
      return result(answer);
    };
  }
  replace('alert', function () { return undefined; });
  replace('confirm', function (answer) { return answer.ok; });
  replace('prompt', function (answer) { return answer.ok ? answer.value : null; });
})();)JS";
}

// ---- the panel -------------------------------------------------------------

ExamDialogPanel::ExamDialogPanel(QWidget* view) : QFrame(view) {
    setObjectName("orlixExamDialog");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet("#orlixExamDialog { background: white; border: 1px solid #888; border-radius: 6px; }");
    auto* title = new QLabel(QStringLiteral("The exam site says"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    hint_ = new QLabel(QStringLiteral("The page takes your answer when you do again what you just did."), this);
    hint_->setWordWrap(true);
    input_ = new QLineEdit(this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(ok_, &QPushButton::clicked, this, [this] { answer(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] { answer(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(message_);
    layout->addWidget(hint_);
    layout->addWidget(input_);
    layout->addLayout(buttons);
    hide();
}

ExamDialogPanel::~ExamDialogPanel() {
    // Whoever still waits hears "cancel": the page is going.
    auto questions = std::move(questions_);
    for (auto& question : questions)
        if (question.respond) question.respond(DialogAnswer{});
}

void ExamDialogPanel::ask(DialogKind kind, const QString& message, const QString& value, bool answer_applies_later,
                          DialogResponder respond) {
    std::fprintf(stderr, "[Orlix] the exam site opened a %s dialog\n", kind_name(kind));
    std::fflush(stderr);
    questions_.push_back(Question{kind, message, value, answer_applies_later, std::move(respond)});
    if (questions_.size() == 1) show_next();
}

void ExamDialogPanel::show_next() {
    if (questions_.empty()) return hide();
    const Question& question = questions_.front();
    message_->setText(question.message);
    hint_->setVisible(question.answer_applies_later && question.kind != DialogKind::Alert);
    input_->setVisible(question.kind == DialogKind::Prompt);
    input_->setText(question.value);
    cancel_->setVisible(question.kind != DialogKind::Alert);
    QWidget* view = parentWidget();
    const int width = std::max(0, std::min(kPanelWidth, view->width() - 2 * kPanelMargin));
    setFixedWidth(width);
    adjustSize();
    move((view->width() - width) / 2, std::max(0, (view->height() - height()) / 3));
    show();
    raise();
    if (question.kind == DialogKind::Prompt) {
        input_->setFocus();
        input_->selectAll();
    } else {
        ok_->setFocus();
    }
}

void ExamDialogPanel::answer(bool ok) {
    if (questions_.empty()) return;
    Question question = std::move(questions_.front());
    questions_.pop_front();
    DialogAnswer given{ok || question.kind == DialogKind::Alert, input_->text()};
    if (question.respond) question.respond(given);
    show_next();
}

void ExamDialogPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return answer(true);
    case Qt::Key_Escape: return answer(false);
    default: return QFrame::keyPressEvent(event);
    }
}

// ---- the page --------------------------------------------------------------

ExamDialogPanel* ExamSitePage::panel() {
    if (!panel_) {
        QWebEngineView* view = QWebEngineView::forPage(this);
        if (!view) return nullptr;
        panel_ = new ExamDialogPanel(view);
    }
    return panel_;
}

void ExamSitePage::ask(DialogKind kind, const QString& message, const QString& value, DialogResponder respond) {
    if (ExamDialogPanel* shown = panel()) return shown->ask(kind, message, value, false, std::move(respond));
    if (respond) respond(DialogAnswer{});
}

DialogAnswer ExamSitePage::answer_given_earlier(DialogKind kind, const QString& message, const QString& value) {
    const auto key = std::make_pair(kind, message);
    if (auto it = earlier_answers_.find(key); it != earlier_answers_.end()) {
        DialogAnswer earlier = it->second;
        earlier_answers_.erase(it);
        return earlier;
    }
    if (ExamDialogPanel* shown = panel())
        shown->ask(kind, message, value, true, [key, page = QPointer<ExamSitePage>(this)](const DialogAnswer& a) {
            if (page && a.ok) page->earlier_answers_[key] = a;
        });
    return DialogAnswer{};
}

void ExamSitePage::javaScriptAlert(const QUrl&, const QString& message) {
    if (ExamDialogPanel* shown = panel()) shown->ask(DialogKind::Alert, message, {}, false, nullptr);
}

bool ExamSitePage::javaScriptConfirm(const QUrl&, const QString& message) {
    return answer_given_earlier(DialogKind::Confirm, message, {}).ok;
}

bool ExamSitePage::javaScriptPrompt(const QUrl&, const QString& message, const QString& value, QString* result) {
    const DialogAnswer answer = answer_given_earlier(DialogKind::Prompt, message, value);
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
    page->ask(*kind, query.queryItemValue("message", QUrl::FullyDecoded), query.queryItemValue("value", QUrl::FullyDecoded),
              [job = QPointer<QWebEngineUrlRequestJob>(job)](const DialogAnswer& answer) {
                  if (!job) return;  // the page has gone
                  auto* body = new QBuffer(job);
                  body->setData(QJsonDocument(QJsonObject{{"ok", answer.ok}, {"value", answer.value}})
                                    .toJson(QJsonDocument::Compact));
                  body->open(QIODevice::ReadOnly);
                  job->reply("application/json", body);
              });
}

}  // namespace orlix
