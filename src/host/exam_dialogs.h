#pragma once
// The exam site's dialogs (alert, confirm, prompt, the leave-page question)
// without blocking the client. The engine asks the page's virtual hooks
// inside one of its own tasks and runs nothing else until they return: a
// dialog that waits there for the candidate stops every page, every command
// and every check. So the site's dialogs are answered from a panel inside
// the exam view, asynchronously:
//   - alert, confirm and prompt are replaced in every frame by a start-up
//     script that asks the host over a synchronous request to the dialog
//     scheme; only the site's renderer waits, as a real dialog makes it wait,
//     and the answer is sent when the candidate gives it. A frame the engine
//     refuses dialogs (a sandbox without allow-modals) gets none through
//     these functions. Its own request to the dialog scheme still reaches the
//     panel: the handler sees no more of the asking frame than its initiator
//     (a sandbox's opaque origin, with allow-modals or without), so nothing
//     tells the two apart. It is asked under its origin's title ("An
//     embedded page on this page says" for an opaque one) and hears the
//     answer, nothing more;
//   - what still reaches the hooks (the leave-page question, a frame the
//     script missed) gets "no" at once; the candidate's answer in the panel
//     is kept a short while and given when the same page asks the same again.
// Like a browser's dialog the panel is modal: while it asks, whatever else
// the view asks is answered "no" at once, so no page can pile questions up.

#include <QFrame>
#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host_webview.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orlix {

// Must run before QApplication is created.
void register_exam_dialog_scheme();

// The start-up script of a remote view labelled `webview_label`.
std::string exam_dialog_script(const std::string& webview_label);

enum class DialogKind { Alert, Confirm, Prompt };

struct DialogAnswer {
    bool ok = false;
    QString value;
};

using DialogResponder = std::function<void(const DialogAnswer&)>;

// Who asks, as browsers name it: the asking frame's origin, said to be an
// embedded page's unless it is the main frame's; a frame with no origin of
// its own (data:, a sandbox) is an embedded page on this page.
QString dialog_title(const QUrl& asking_origin, const QUrl& main_frame_url);

// A message longer than this many characters is shown cut.
inline constexpr int kDialogMessageShown = 3000;

// The site's dialog in a panel over the middle of the view; nothing else of
// the window is held up.
class ExamDialogPanel : public QFrame {
    Q_OBJECT
public:
    explicit ExamDialogPanel(QWidget* view);
    ~ExamDialogPanel() override;
    // Asks unless a question is open; then `respond` hears "no" at once. A
    // question whose `request` goes (an aborted request, a frame gone) goes
    // with it.
    void ask(DialogKind kind, const QString& title, const QString& message, const QString& value,
             bool answer_applies_later, QObject* request, DialogResponder respond);
    // The open question, if any, is answered "no".
    void clear();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Question {
        std::uint64_t id;
        DialogKind kind;
        DialogResponder respond;
    };
    void answer(bool ok);

    std::optional<Question> question_;
    std::uint64_t asked_ = 0;
    QLabel* title_;
    QLabel* message_;
    QLabel* hint_;
    QLineEdit* input_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// The exam site's page: its dialogs go to the panel. When its main frame
// navigates, the questions and answers of the page it leaves go.
class ExamSitePage : public HostPage {
    Q_OBJECT
public:
    using HostPage::HostPage;
    void ask(DialogKind kind, const QUrl& asking_origin, const QString& message, const QString& value,
             QObject* request, DialogResponder respond);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result) override;

private:
    struct EarlierAnswer {
        DialogAnswer answer;
        QUrl page;
        std::chrono::steady_clock::time_point given;
    };
    DialogAnswer answer_given_earlier(DialogKind kind, const QUrl& origin, const QString& message,
                                      const QString& value);
    ExamDialogPanel* panel();

    QPointer<ExamDialogPanel> panel_;
    std::map<std::pair<DialogKind, QString>, EarlierAnswer> earlier_answers_;
};

// How long an answer given to a question the hooks had already answered
// waits for the page to ask the same again.
inline constexpr std::chrono::seconds kEarlierAnswerLife{30};

// The message by which the start-up script asks the engine whether a frame
// may show dialogs at all; the hooks answer it yes and show nothing.
inline constexpr const char* kDialogsAllowedProbe = "orlix-dialogs-allowed?";

// Answers the dialog scheme's requests: orlix-dialog://LABEL/KIND?message=..&value=..
class ExamDialogSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    ExamDialogSchemeHandler(std::function<ExamSitePage*(const std::string& label)> page_of, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::function<ExamSitePage*(const std::string&)> page_of_;
};

inline constexpr const char* kExamDialogScheme = "orlix-dialog";

}  // namespace orlix
