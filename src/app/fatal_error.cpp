/*
 * Ends the process on start-up failures and sends Qt's fatal messages down the same exit path,
 * while other Qt messages go on to the earlier handler.
 */
#include "fatal_error.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace orlix {
namespace {

// The handler installed before ours, or null, in which case messages are formatted and printed
// here.
QtMessageHandler framework_handler = nullptr;

void on_framework_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // fatal_error never returns, so a fatal message never reaches the previous handler.
    if (type == QtFatalMsg) fatal_error(std::string(kFrameworkFailed) + message.toStdString());
    if (framework_handler) {
        framework_handler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }
}

}  // namespace

void fatal_error(std::string_view message) {
    // Standard output is flushed first so that earlier output appears before the error text. _Exit
    // runs no atexit handlers or destructors.
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
}

void route_framework_fatals_to_fatal_error() { framework_handler = qInstallMessageHandler(on_framework_message); }

}  // namespace orlix
