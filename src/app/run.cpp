#include "run.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_scheme.h"
#include "command_table.h"
#include "context_thread.h"
#include "core/dispatcher.h"
#include "deep_link.h"
#include "host.h"
#include "kiosk_window_qt.h"
#include "launch_options.h"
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

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

}  // namespace

int run(int argc, char** argv) {
    prepare_launch_environment(kThisBuild);
    register_app_scheme();

    QtExecutors executors;
    CommandEnv env;
    wire_session(env);
    Dispatcher dispatcher(build_command_table(env), executors);

    AppContext context = build_context_on_thread(embedded_asset_store());

    QStringList original_arguments;
    for (int i = 0; i < argc; ++i) original_arguments << QString::fromLocal8Bit(argv[i]);
    auto qt_arguments = launch_arguments(kThisBuild, argc, argv);
    int qt_argc = static_cast<int>(qt_arguments.size()) - 1;
    QApplication application(qt_argc, qt_arguments.data());
    QApplication::setApplicationName(QString::fromUtf8(kProductName.data(), kProductName.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(kVersion.data(), kVersion.size()));
    QApplication::setWindowIcon(default_window_icon());
    install_application_key_guard();

    Host host(context, dispatcher);
    env.host = &host;  // rows read it when they run, after start-up
    // The deep-link start URL is announced while nothing listens yet.
    auto start_url = deep_link_from_command_line(original_arguments);
    host.set_current_deep_link(start_url);
    if (start_url) host.events().publish("deep-link://new-url", nlohmann::json::array({*start_url}));

    QTimer::singleShot(0, &host, [&host] {
        if (auto status = setup_hook(host); !status) fatal("Failed to setup app: " + status.error());
    });
    const int exit_code = application.exec();
    // Commands still running reach the host, the dispatcher and the context,
    // and may be waiting for the UI thread: they finish, served, before any
    // of those goes.
    executors.drain([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
    return exit_code;
}

}  // namespace orlix
