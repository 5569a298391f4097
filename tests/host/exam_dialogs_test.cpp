/*
 * Checks the exam dialog pieces. dialog_title names the frame that asks by comparing its origin
 * with the main frame's URL. ExamDialogPanel shows a message cut to kDialogMessageShown UTF-16
 * units plus one marker character. The panel tests run under one offscreen QApplication and read
 * the shown texts from the panel's child labels.
 */
#include "exam_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace orlix {
namespace {

struct TitleCase {
    const char* asking_origin;
    const char* main_frame_url;
    const char* title;
};

// Gives gtest a readable name for each case in its output.
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.asking_origin << " in " << c.main_frame_url; }

class DialogTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(DialogTitle, NamesTheFrameThatAsks) {
    const auto& c = GetParam();
    EXPECT_EQ(dialog_title(QUrl(c.asking_origin), QUrl(c.main_frame_url)).toStdString(), c.title);
}

// The same scheme, host and port, counting a default port, gives "host[:port] says". Any
// difference in scheme, host or port gives "An embedded page at ... says". An origin with no host
// (null, empty or data:) gives "An embedded page on this page says".
INSTANTIATE_TEST_SUITE_P(
    Table, DialogTitle,
    testing::Values(TitleCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080/exam", "127.0.0.1:8080 says"},
                    TitleCase{"http://127.0.0.1:8080/", "http://127.0.0.1:8080/exam", "127.0.0.1:8080 says"},
                    TitleCase{"https://exam.example", "https://exam.example:443/q/1", "exam.example says"},
                    TitleCase{"https://exam.example:8443", "https://exam.example/q/1",
                              "An embedded page at exam.example:8443 says"},
                    TitleCase{"http://exam.example", "https://exam.example/q/1", "An embedded page at exam.example says"},
                    TitleCase{"https://ads.example", "https://exam.example/q/1", "An embedded page at ads.example says"},
                    TitleCase{"http://[::1]:9000", "http://[::1]:9000/", "[::1]:9000 says"},
                    TitleCase{"null", "https://exam.example/q/1", "An embedded page on this page says"},
                    TitleCase{"", "https://exam.example/q/1", "An embedded page on this page says"},
                    TitleCase{"data:text/html,hi", "https://exam.example/q/1", "An embedded page on this page says"}));

QApplication& application() {
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    // Set before the QApplication is built, which is when the platform is chosen; the offscreen
    // platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static and never deleted, so every test shares one application.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

QStringList panel_texts(const ExamDialogPanel& panel) {
    QStringList texts;
    for (const QLabel* label : panel.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST(ExamDialogPanel, ShowsALongMessageCut) {
    application();
    QWidget view;
    view.resize(800, 600);
    ExamDialogPanel panel(&view);
    // Ten times the limit, so the message has to be cut.
    const QString message = QString("m").repeated(kDialogMessageShown * 10);
    panel.ask(DialogKind::Alert, "127.0.0.1:8080 says", message, {}, false, nullptr, nullptr);
    EXPECT_TRUE(panel_texts(panel).contains(QString("m").repeated(kDialogMessageShown) + QChar(0x2026)));
    // No label text exceeds the limit by more than the one marker character.
    for (const QString& text : panel_texts(panel)) EXPECT_LE(text.size(), kDialogMessageShown + 1);
}

TEST(ExamDialogPanel, CutsNoCharacterInHalf) {
    application();
    QWidget view;
    ExamDialogPanel panel(&view);
    const QString clef = QString::fromUtf8("\U0001D11E");
    // The clef lies outside the basic plane and takes two QString units, at positions limit - 1
    // and limit. Cutting at the limit would split it, so it is dropped whole and only limit - 1
    // letters remain before the marker.
    const QString message = QString("m").repeated(kDialogMessageShown - 1) + clef + "tail";
    panel.ask(DialogKind::Alert, "127.0.0.1:8080 says", message, {}, false, nullptr, nullptr);
    EXPECT_TRUE(panel_texts(panel).contains(QString("m").repeated(kDialogMessageShown - 1) + QChar(0x2026)));
}

TEST(ExamDialogPanel, ShowsAMessageOfTheLimitWhole) {
    application();
    QWidget view;
    ExamDialogPanel panel(&view);
    // At exactly the limit, the message is shown whole with no marker.
    const QString message = QString("m").repeated(kDialogMessageShown);
    panel.ask(DialogKind::Alert, "127.0.0.1:8080 says", message, {}, false, nullptr, nullptr);
    EXPECT_TRUE(panel_texts(panel).contains(message));
}

}  // namespace
}  // namespace orlix
