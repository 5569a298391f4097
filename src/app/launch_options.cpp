#include "launch_options.h"

#include <string>

#include "platform/environment.h"

namespace orlix {

std::vector<char*> launch_arguments(BuildKind kind, int argc, char** argv) {
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (kind == BuildKind::Release) {
            if (arg == "--webEngineArgs") break;  // everything after it goes to Chromium
            if (arg.starts_with("--remote-debugging") || arg.starts_with("--remote-allow-origins")) continue;
        }
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

void prepare_launch_environment(BuildKind kind) {
    if (kind == BuildKind::Test) return;
    platform::unset_environment_variable("QTWEBENGINE_REMOTE_DEBUGGING");
    platform::unset_environment_variable("QTWEBENGINE_CHROMIUM_FLAGS");
    // The one switch a release build takes: software rendering, for displays
    // without GPU support such as a virtual frame buffer.
    if (platform::environment_variable("ORLIX_DISABLE_GPU") == "1")
        platform::set_environment_variable("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

}  // namespace orlix
