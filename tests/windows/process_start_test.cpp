// What start-up asks of the platform: a thread with a large stack, and
// environment variables that the web-view framework and the processes it
// starts see.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/stack_thread.h"
#include "windows_test_support.h"

namespace orlix::platform {
namespace {

using namespace orlix::testing::windows;

const std::string kChild = ORLIX_WINDOWS_TEST_CHILD;

// What the child prints for "env NAME" when it starts as the web engine starts
// its processes: with the client's environment. (The runner's tools get an
// environment of their own.)
std::string inheriting_childs_value(const std::string& name) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return "(no pipe)";
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    std::wstring command_line = L"\"" + wide(kChild) + L"\" env " + wide(name);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(wide(kChild).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(write_end);
    std::string output = started ? "" : "(not started)";
    char buffer[4096];
    DWORD got = 0;
    while (started && ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    CloseHandle(read_end);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    return output;
}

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
    EXPECT_EQ(inheriting_childs_value(name), std::string(kNonAsciiText) + "\n");

    set_environment_variable(name, "--disable-gpu");
    EXPECT_STREQ(std::getenv(name.c_str()), "--disable-gpu") << "what a library reads with getenv";

    unset_environment_variable(name);
    EXPECT_EQ(environment_variable(name), std::nullopt);
    EXPECT_EQ(std::getenv(name.c_str()), nullptr);
    EXPECT_EQ(GetEnvironmentVariableW(wide(name).c_str(), system_value, 256), 0u);
    EXPECT_EQ(inheriting_childs_value(name), "(none)\n");
}

}  // namespace
}  // namespace orlix::platform
