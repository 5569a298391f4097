#pragma once
// The one way a start-up failure ends the process: its text on standard
// error, then exit status 101.

#include <exception>
#include <string>
#include <string_view>

namespace orlix {

inline constexpr int kFatalExitStatus = 101;

// Ends the process without running destructors: threads of the half-built
// application may still be working on what they would free.
[[noreturn]] void fatal_error(std::string_view message);

// Turns the framework's own fatal messages (no display to connect to, a
// platform plugin that cannot load) into fatal errors, which would
// otherwise abort the process. Its other messages go where they went.
void route_framework_fatals_to_fatal_error();

// The prefix of a framework failure while the application is built or run.
inline constexpr std::string_view kFrameworkFailed = "failed to run the Qt application: ";

// Runs one start-up step; an exception escaping it becomes a fatal error
// with `context` before its text.
template <class Step>
decltype(auto) or_fatal(std::string_view context, Step&& step) {
    try {
        return step();
    } catch (const std::exception& failure) {
        fatal_error(std::string(context) + failure.what());
    } catch (...) {
        fatal_error(std::string(context) + "unknown exception");
    }
}

}  // namespace orlix
