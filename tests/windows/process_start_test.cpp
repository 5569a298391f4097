// What start-up asks of the platform: a thread with a large stack, and
// environment variables that the web-view framework and child processes see.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "platform/child_runner.h"
#include "platform/environment.h"
#include "platform/stack_thread.h"
#include "windows_test_support.h"

namespace orlix::platform {
namespace {

using namespace std::chrono_literals;
using namespace orlix::testing::windows;

const std::string kChild = ORLIX_WINDOWS_TEST_CHILD;

TEST(StackThread, GivesTheBodyTheStackItAskedFor) {
    // Six MiB of locals: far beyond the 1 MiB a Windows thread gets by default.
    DWORD body_thread = 0;
    const Status ran = run_on_thread_with_stack("big-stack", 8 * 1024 * 1024, [&] {
        volatile char locals[6 * 1024 * 1024];
        locals[0] = 1;
        locals[sizeof locals - 1] = 1;
        body_thread = GetCurrentThreadId();
    });
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_NE(body_thread, 0u) << "the body ran before the call returned";
    EXPECT_NE(body_thread, GetCurrentThreadId());
}

TEST(Environment, ChangesReachTheCRuntimeTheSystemAndChildren) {
    const std::string name = "ORLIX_TEST_VARIABLE_" + std::to_string(GetCurrentProcessId());
    set_environment_variable(name, kNonAsciiText);
    EXPECT_EQ(environment_variable(name), std::string(kNonAsciiText));
    wchar_t system_value[256];
    const DWORD length = GetEnvironmentVariableW(wide(name).c_str(), system_value, 256);
    EXPECT_EQ(utf8(std::wstring(system_value, length)), kNonAsciiText);
    const auto child = run_hidden_child(kChild, {"env", name}, 30s);
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_EQ(child->standard_output, std::string(kNonAsciiText) + "\n");

    set_environment_variable(name, "--disable-gpu");
    EXPECT_STREQ(std::getenv(name.c_str()), "--disable-gpu") << "what a library reads with getenv";

    unset_environment_variable(name);
    EXPECT_EQ(environment_variable(name), std::nullopt);
    EXPECT_EQ(std::getenv(name.c_str()), nullptr);
    EXPECT_EQ(GetEnvironmentVariableW(wide(name).c_str(), system_value, 256), 0u);
    const auto after = run_hidden_child(kChild, {"env", name}, 30s);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(after->standard_output, "(none)\n");
}

}  // namespace
}  // namespace orlix::platform
