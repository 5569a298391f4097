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
//     and the answer is sent when the candidate gives it;
//   - what still reaches the hooks (the leave-page question, a frame the
//     script missed) gets "no" at once; the candidate's answer in the panel
//     is kept and given when the site asks the same again.

#include <QFrame>
#include <QPointer>
#include <QWebEngineUrlSchemeHandler>
#include <deque>
#include <functional>
#include <map>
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

// The site's dialogs one after another, in a panel over the middle of the
// view; nothing else of the window is held up.
class ExamDialogPanel : public QFrame {
    Q_OBJECT
public:
    explicit ExamDialogPanel(QWidget* view);
    ~ExamDialogPanel() override;
    void ask(DialogKind kind, const QString& message, const QString& value, bool answer_applies_later,
             DialogResponder respond);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Question {
        DialogKind kind;
        QString message;
        QString value;
        bool answer_applies_later;
        DialogResponder respond;
    };
    void show_next();
    void answer(bool ok);

    std::deque<Question> questions_;
    QLabel* message_;
    QLabel* hint_;
    QLineEdit* input_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// The exam site's page: its dialogs go to the panel.
class ExamSitePage : public HostPage {
    Q_OBJECT
public:
    using HostPage::HostPage;
    void ask(DialogKind kind, const QString& message, const QString& value, DialogResponder respond);

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result) override;

private:
    DialogAnswer answer_given_earlier(DialogKind kind, const QString& message, const QString& value);
    ExamDialogPanel* panel();

    QPointer<ExamDialogPanel> panel_;
    std::map<std::pair<DialogKind, QString>, DialogAnswer> earlier_answers_;
};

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
