#include "launch_options.h"

#include <cstdlib>
#include <string>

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
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The one switch a release build takes: software rendering, for displays
    // without GPU support such as a virtual frame buffer.
    if (const char* software = std::getenv("ORLIX_DISABLE_GPU"); software && std::string(software) == "1")
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
}

}  // namespace orlix
