/*
 * Checks how launch settings are trimmed by build kind. launch_arguments filters the argument
 * vector, and prepare_launch_environment rewrites web-engine variables in the process environment.
 * Release drops the debugging and Chromium options, while Test leaves them in place.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/environment.h"

namespace orlix {
namespace {

// Copies the arguments into strings and skips null entries, so the null that ends
// launch_arguments' result is left out of the comparison.
std::vector<std::string> strings(const std::vector<char*>& arguments) {
    std::vector<std::string> out;
    for (char* argument : arguments)
        if (argument) out.emplace_back(argument);
    return out;
}

TEST(LaunchOptions, ReleaseDropsTheDebuggingSwitchesAndChromiumArguments) {
    std::string a[] = {"app", "orlix-halvane://auth-complete?code=x", "--remote-debugging-port=9222",
                       "--remote-allow-origins=*", "--webEngineArgs", "--no-sandbox"};
    // The strings provide writable storage because argv must hold char* rather than const char*.
    char* argv[] = {a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data()};
    // Release keeps the program name and the deep link. It drops the debugging switches,
    // --webEngineArgs and the switch after it.
    auto release = launch_arguments(BuildKind::Release, 6, argv);
    EXPECT_EQ(strings(release), (std::vector<std::string>{"app", "orlix-halvane://auth-complete?code=x"}));
    // The result ends with a null pointer, as a C argv does.
    EXPECT_EQ(release.back(), nullptr);
    EXPECT_EQ(strings(launch_arguments(BuildKind::Test, 6, argv)).size(), 6u);
}

// What the web-view framework reads: the C library's environment.
const char* seen_by_the_framework(const char* name) { return std::getenv(name); }

TEST(LaunchOptions, ReleaseTakesNoDebuggingPortOrChromiumFlagsFromTheEnvironment) {
    using namespace platform;
    set_environment_variable("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:9222");
    set_environment_variable("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-web-security");
    unset_environment_variable("ORLIX_DISABLE_GPU");
    prepare_launch_environment(BuildKind::Test);
    EXPECT_STREQ(seen_by_the_framework("QTWEBENGINE_REMOTE_DEBUGGING"), "127.0.0.1:9222");

    prepare_launch_environment(BuildKind::Release);
    EXPECT_EQ(seen_by_the_framework("QTWEBENGINE_REMOTE_DEBUGGING"), nullptr);
    EXPECT_EQ(seen_by_the_framework("QTWEBENGINE_CHROMIUM_FLAGS"), nullptr);

    set_environment_variable("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-web-security");
    set_environment_variable("ORLIX_DISABLE_GPU", "1");
    // With ORLIX_DISABLE_GPU set, Release replaces the earlier flags with exactly "--disable-gpu"
    // rather than adding to them.
    prepare_launch_environment(BuildKind::Release);
    EXPECT_STREQ(seen_by_the_framework("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu");
    // Clears what the test set so later tests in the same process see an untouched environment.
    unset_environment_variable("ORLIX_DISABLE_GPU");
    unset_environment_variable("QTWEBENGINE_CHROMIUM_FLAGS");
}

}  // namespace
}  // namespace orlix
