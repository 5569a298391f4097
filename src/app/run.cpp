#include "run.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app_scheme.h"
#include "command_table.h"
#include "context_thread.h"
#include "core/dispatcher.h"
#include "deep_link.h"
#include "exam_dialogs.h"
#include "fatal_error.h"
#include "host.h"
#include "kiosk_window_qt.h"
#include "launch_options.h"
#include "platform/child_runner.h"
#include "qt_executors.h"
#include "session_wiring.h"
#include "setup_hook.h"
#include "window_icon.h"

namespace orlix {
namespace {

QIcon default_window_icon() {
    auto pixels = default_window_icon_rgba();
    QImage image(pixels.data(), kWindowIconSize, kWindowIconSize, kWindowIconSize * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image));
}

// How long a closing client waits for the commands still running once their
// children are gone: their answers reach nobody, but they still use the host.
constexpr std::chrono::milliseconds kClosingGrace{3000};

int run_application(int argc, char** argv) {
    prepare_launch_environment(kThisBuild);
    register_app_scheme();
    register_exam_dialog_scheme();

    QtExecutors executors;
    CommandEnv env;
    wire_session(env);
    Dispatcher dispatcher(build_command_table(env), executors);
    restore_what_the_last_run_left(executors);

    AppContext context = build_context_on_thread(embedded_asset_store());

    QStringList original_arguments;
    for (int i = 0; i < argc; ++i) original_arguments << QString::fromLocal8Bit(argv[i]);
    auto qt_arguments = launch_arguments(kThisBuild, argc, argv);
    int qt_argc = static_cast<int>(qt_arguments.size()) - 1;
    std::optional<QApplication> application;
    std::optional<Host> host;
    or_fatal(kFrameworkFailed, [&] {
        application.emplace(qt_argc, qt_arguments.data());
        QApplication::setApplicationName(QString::fromUtf8(kProductName.data(), kProductName.size()));
        QApplication::setApplicationVersion(QString::fromUtf8(kVersion.data(), kVersion.size()));
        QApplication::setWindowIcon(default_window_icon());
        install_application_key_guard();

        host.emplace(context, dispatcher);
        env.host = &*host;  // rows read it when they run, after start-up
        // The deep-link start URL is announced while nothing listens yet.
        auto start_url = deep_link_from_command_line(original_arguments);
        host->set_current_deep_link(start_url);
        if (start_url) host->events().publish("deep-link://new-url", nlohmann::json::array({*start_url}));
    });

    QTimer::singleShot(0, &*host, [&host] {
        const auto status = or_fatal("Failed to setup app: ", [&] { return setup_hook(*host); });
        if (!status) fatal_error("Failed to setup app: " + status.error());
    });
    const int exit_code = or_fatal(kFrameworkFailed, [&] { return application->exec(); });

    // The window is closed: nobody waits for the answers of commands still
    // running. Their children are ended rather than awaited to their
    // deadlines, and the commands get a short while to finish, served, as
    // they still reach the host, the dispatcher and the context (and may be
    // waiting for the UI thread). One that takes longer is not waited for:
    // the process ends without freeing what it uses.
    platform::end_running_children();
    if (!executors.drain([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }, kClosingGrace)) {
        std::fflush(nullptr);
        std::_Exit(exit_code);
    }
    return exit_code;
}

}  // namespace

int run(int argc, char** argv) {
    route_framework_fatals_to_fatal_error();
    // The steps with failures of their own name them; anything else that
    // escapes start-up ends here rather than in an abort.
    return or_fatal("start-up failed: ", [&] { return run_application(argc, argv); });
}

}  // namespace orlix
