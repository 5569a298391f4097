// The runner against real Windows processes, pipes and job objects.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "platform/child_runner.h"
#include "windows_test_support.h"

namespace orlix::platform {
namespace {

using namespace std::chrono_literals;
using namespace orlix::testing::windows;

const std::string kChild = ORLIX_WINDOWS_TEST_CHILD;

std::pair<DWORD, DWORD> read_pids(const std::wstring& file) {
    DWORD child = 0, grandchild = 0;
    std::ifstream(file.c_str()) >> child >> grandchild;
    return {child, grandchild};
}

class ExitCodes : public ::testing::TestWithParam<int> {};

TEST_P(ExitCodes, AreReportedAsTheChildSetThem) {
    const auto run = run_hidden_child(kChild, {"exit", std::to_string(GetParam())}, 30s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, ExitCodes, ::testing::Values(0, 1, 42, 255, 1000));

TEST(WindowsChildRunner, ArgumentsArriveIntactInTheChild) {
    const std::vector<std::string> arguments = {
        "plain",
        "two words",
        "",
        "trailing backslash\\",
        "no blank but trailing\\",
        "two trailing\\\\",
        "C:\\Program Files\\Orlix Halvane\\",
        "quote \" inside",
        "backslash before quote \\\" here",
        "\\\\\"",
        "tab\there",
        "Get-Item 'C:\\x y\\a.exe' | ForEach-Object { \"$($_.VersionInfo)\" }\nWrite-Output \"done\"",
        std::string(kNonAsciiText),
    };
    std::vector<std::string> with_mode = {"args"};
    with_mode.insert(with_mode.end(), arguments.begin(), arguments.end());
    const auto run = run_hidden_child(kChild, with_mode, 30s);
    ASSERT_TRUE(run.ok()) << run.error();
    std::string expected;
    for (const auto& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(run->standard_output, expected);
}

TEST(WindowsChildRunner, NonAsciiOutputArrivesIntact) {
    const auto run = run_hidden_child(kChild, {"non-ascii"}, 30s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->standard_output, std::string(kNonAsciiText) + "\n");
    EXPECT_EQ(run->standard_error, std::string(kNonAsciiText) + "\n");
}

TEST(WindowsChildRunner, GivesAnEmptyStandardInputAndDrainsBothPipes) {
    const auto input = run_hidden_child(kChild, {"stdin"}, 30s);
    ASSERT_TRUE(input.ok()) << input.error();
    EXPECT_EQ(input->standard_output, "0\n");

    constexpr std::size_t kBytes = 2 * 1024 * 1024;
    const auto flood = run_hidden_child(kChild, {"flood", std::to_string(kBytes)}, 60s);
    ASSERT_TRUE(flood.ok()) << flood.error();
    EXPECT_EQ(flood->standard_output, std::string(kBytes, 'o'));
    EXPECT_EQ(flood->standard_error, std::string(kBytes, 'e'));
}

TEST(WindowsChildRunner, AProgramThatCannotStartGivesTheSystemsText) {
    ScratchFolder folder(L"cannot-start");
    const auto missing = run_hidden_child(utf8(folder.path()) + "\\powershell.exe", {"-NoProfile"}, 30s);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), system_text(ERROR_FILE_NOT_FOUND));

    // A file that is no program: a text file under an executable's name.
    const std::wstring not_a_program = folder.path() + L"\\reg.exe";
    std::ofstream(not_a_program.c_str()) << "not a program\n";
    const auto refused = run_hidden_child(utf8(not_a_program), {}, 30s);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), system_text(ERROR_BAD_EXE_FORMAT));
}

TEST(WindowsChildRunner, KillsAHungChildAndItsGrandchildAtTheDeadline) {
    ScratchFolder folder(L"deadline");
    const std::wstring pid_file = folder.path() + L"\\pids.txt";
    const auto run = run_hidden_child(kChild, {"hang", utf8(pid_file)}, 3s);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error(), deadline_passed_text(kChild, 3s));

    const auto [child, grandchild] = read_pids(pid_file);
    ProcessSweeper sweeper;
    sweeper.add(child);
    sweeper.add(grandchild);
    ASSERT_NE(child, 0u) << "the child never wrote its pids";
    ASSERT_NE(grandchild, 0u);
    EXPECT_TRUE(process_has_ended(child));
    // The job object ends the whole tree together with the child.
    EXPECT_TRUE(await_process_end(grandchild));
}

TEST(WindowsChildRunner, ChildrenDieWithTheClient) {
    ScratchFolder folder(L"client");
    const std::wstring pid_file = folder.path() + L"\\pids.txt";
    std::wstring command_line = wide("\"" + kChild + "\" client \"") + pid_file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION client{};
    ASSERT_TRUE(CreateProcessW(wide(kChild).c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &client));
    CloseHandle(client.hThread);
    ProcessSweeper sweeper;
    sweeper.add(client.dwProcessId);

    std::pair<DWORD, DWORD> pids{0, 0};
    for (int i = 0; i < 600 && pids.second == 0; ++i) {
        Sleep(50);
        pids = read_pids(pid_file);
    }
    sweeper.add(pids.first);
    sweeper.add(pids.second);
    ASSERT_NE(pids.second, 0u) << "the client's tool never started";
    EXPECT_FALSE(process_has_ended(pids.first));

    // The client dies without a chance to clean up, as a crash or a kill from
    // the task manager would end it.
    TerminateProcess(client.hProcess, 9);
    WaitForSingleObject(client.hProcess, INFINITE);
    CloseHandle(client.hProcess);

    EXPECT_TRUE(await_process_end(pids.first)) << "the tool outlived the client";
    EXPECT_TRUE(await_process_end(pids.second)) << "the tool's child outlived the client";
}

TEST(WindowsChildRunner, ClosingEndsTheTreesOfWaitingRunsAndStartsNoMore) {
    // Closing cannot be undone in a process, so a client of its own closes.
    ScratchFolder folder(L"closing");
    const std::wstring pid_file = folder.path() + L"\\pids.txt";
    const auto run = run_hidden_child(kChild, {"closing", utf8(pid_file)}, 60s);
    const auto [child, grandchild] = read_pids(pid_file);
    ProcessSweeper sweeper;
    sweeper.add(child);
    sweeper.add(grandchild);
    ASSERT_TRUE(run.ok()) << run.error();
    // 7: the tool never started; 8: the waiting run did not answer the closing
    // text; 9: the tree ran on; 10: a later run was started.
    EXPECT_EQ(run->exit_code, 0);
}

}  // namespace
}  // namespace orlix::platform
