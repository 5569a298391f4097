// The runner against real Windows processes, pipes and job objects.

#include <gtest/gtest.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/child_runner.h"
#include "platform/environment.h"
#include "platform/powershell_command.h"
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

// A process outside the job (here this one, into which the child hands its
// standard output) keeps the pipe open after the deadline kill, and writes
// into it without pause, so that the reader is mostly between two reads
// rather than inside one: a single cancel then finds nothing to cancel.
TEST(WindowsChildRunner, ReturnsAtTheDeadlineWhileAProcessOutsideTheJobHoldsThePipe) {
    ScratchFolder folder(L"outside-holder");
    const std::wstring handle_file = folder.path() + L"\\handle.txt";
    std::mutex mutex;
    std::condition_variable returned;
    std::optional<Result<ChildExit>> result;
    std::thread run([&] {
        auto answer = run_hidden_child(kChild, {"hand-over", std::to_string(GetCurrentProcessId()), utf8(handle_file)}, 3s);
        std::lock_guard lock(mutex);
        result = std::move(answer);
        returned.notify_all();
    });

    std::uintptr_t value = 0;
    for (int i = 0; i < 600 && value == 0; ++i) {
        Sleep(50);
        std::ifstream(handle_file.c_str()) >> value;
    }
    const auto held = reinterpret_cast<HANDLE>(value);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    if (held) {
        for (int i = 0; i < 4; ++i) {
            writers.emplace_back([&] {
                DWORD written = 0;
                while (!stop && WriteFile(held, "x", 1, &written, nullptr)) {
                }
            });
        }
    }

    bool answered = false;
    {
        std::unique_lock lock(mutex);
        answered = returned.wait_for(lock, 60s, [&] { return result.has_value(); });
    }
    // Whatever happened, the run must end before the test does: the writers
    // stop, and with the last write end closed the pipe ends too.
    stop = true;
    for (auto& writer : writers) writer.join();
    if (held) CloseHandle(held);
    run.join();

    ASSERT_NE(value, 0u) << "the child never handed its standard output over";
    EXPECT_TRUE(answered) << "the runner still waited a minute after the deadline";
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), deadline_passed_text(kChild, 3s));
}

// The batches are split by the length that powershell_command_line_fits
// counts: the longest command line it passes must start, and one unit more
// must be refused as Windows refuses it. (The child stands in for
// PowerShell: any exit status shows that it started.)
TEST(WindowsChildRunner, ACommandLineStartsExactlyWhilePowerShellsLengthCountFitsIt) {
    std::size_t fits = 0, too_long = 40'000;
    ASSERT_FALSE(powershell_command_line_fits(kChild, std::string(too_long, 'x')));
    while (too_long - fits > 1) {
        const std::size_t middle = (fits + too_long) / 2;
        (powershell_command_line_fits(kChild, std::string(middle, 'x')) ? fits : too_long) = middle;
    }
    const auto longest = run_hidden_child(kChild, *powershell_arguments(std::string(fits, 'x')), 30s);
    EXPECT_TRUE(longest.ok()) << longest.error();
    // Wine starts longer command lines too; Windows refuses them.
    if (running_under_wine()) return;
    const auto refused = run_hidden_child(kChild, *powershell_arguments(std::string(too_long, 'x')), 30s);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), system_text(ERROR_FILENAME_EXCED_RANGE));
}

// reg.exe and taskkill.exe write in the OEM code page; this child writes so
// under their names.
class OemTools : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(OemTools, OutputIsDecodedFromTheOemCodePage) {
    ASSERT_NE(GetOEMCP(), static_cast<UINT>(CP_UTF8)) << "an OEM code page of UTF-8 would show nothing";
    ScratchFolder folder(L"oem");
    const std::wstring tool = folder.path() + L"\\" + GetParam();
    ASSERT_TRUE(CopyFileW(wide(kChild).c_str(), tool.c_str(), FALSE));
    // Letters that code pages 437 and 850 both hold.
    const std::string message = "Zugriff verweigert: Schlüssel Größe, accès refusé à l'élève";
    const auto run = run_hidden_child(utf8(tool), {"oem", message}, 30s);
    ASSERT_TRUE(run.ok()) << run.error();
    ASSERT_EQ(run->exit_code, 0) << "OEM code page " << GetOEMCP() << " cannot hold the message";
    EXPECT_EQ(run->standard_output, message + "\n");
    EXPECT_EQ(run->standard_error, message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Names, OemTools, ::testing::Values(L"reg.exe", L"taskkill.exe", L"REG.EXE"));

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

// The variables the candidate can give the client (HKCU\Environment) that
// change what the tools run: .NET's profiler loads the named DLL into
// Windows PowerShell, the lockdown policy changes its language, and a Path
// entry of the user's comes before the system's folders.
const std::vector<std::pair<std::string, std::string>> kCandidatesVariables = {
    {"COR_ENABLE_PROFILING", "1"},
    {"COR_PROFILER", "{6C0F5B1E-0000-4000-8000-000000000001}"},
    {"COR_PROFILER_PATH", "C:\\Users\\Public\\answers.dll"},
    {"__PSLockdownPolicy", "8"},
};
constexpr std::string_view kCandidatesFolder = "C:\\Users\\Public\\bin";

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string system_folder_of(UINT (*call)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = call(buffer, MAX_PATH + 1);
    return utf8(std::wstring(buffer, length));
}

UINT windows_folder(LPWSTR buffer, UINT size) { return GetSystemWindowsDirectoryW(buffer, size); }
UINT system_folder(LPWSTR buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR found = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found)) && found) path = utf8(found);
    CoTaskMemFree(found);
    return path;
}

class ToolsEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        saved_path_ = environment_variable("Path");
        for (const auto& [name, value] : kCandidatesVariables) set_environment_variable(name, value);
        set_environment_variable("Path", std::string(kCandidatesFolder) + ";" + saved_path_.value_or(""));
    }
    void TearDown() override {
        for (const auto& [name, value] : kCandidatesVariables) unset_environment_variable(name);
        if (saved_path_) set_environment_variable("Path", *saved_path_);
    }

    // The child's variables, by upper-case name: Windows ignores the case.
    std::map<std::string, std::string> childs_variables() {
        const auto run = run_hidden_child(kChild, {"environment"}, 30s);
        EXPECT_TRUE(run.ok()) << run.error();
        std::map<std::string, std::string> variables;
        if (!run.ok()) return variables;
        std::istringstream lines(run->standard_output);
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) variables[upper(line.substr(0, equals))] = line.substr(equals + 1);
        }
        return variables;
    }

private:
    std::optional<std::string> saved_path_;
};

TEST_F(ToolsEnvironment, TheChildSeesNoneOfTheClientsVariables) {
    ASSERT_EQ(environment_variable("COR_PROFILER_PATH"), "C:\\Users\\Public\\answers.dll") << "the client has them";
    const auto variables = childs_variables();
    ASSERT_FALSE(variables.empty());
    for (const auto& [name, value] : kCandidatesVariables) EXPECT_FALSE(variables.contains(upper(name))) << name;
    ASSERT_TRUE(variables.contains("PATH"));
    EXPECT_EQ(variables.at("PATH").find(kCandidatesFolder), std::string::npos) << variables.at("PATH");
}

TEST_F(ToolsEnvironment, TheChildSeesTheSystemsOwnValuesAndNothingElse) {
    const std::string windows = system_folder_of(windows_folder);
    const std::string system = system_folder_of(system_folder);
    const auto variables = childs_variables();
    const std::map<std::string, std::string> exact = {
        {"SYSTEMROOT", windows},
        {"WINDIR", windows},
        {"SYSTEMDRIVE", windows.substr(0, 2)},
        {"COMSPEC", system + "\\cmd.exe"},
        {"PATH", system + ";" + windows + ";" + system + "\\Wbem;" + system + "\\WindowsPowerShell\\v1.0"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"USERPROFILE", known_folder(FOLDERID_Profile)},
        {"APPDATA", known_folder(FOLDERID_RoamingAppData)},
        {"LOCALAPPDATA", known_folder(FOLDERID_LocalAppData)},
        {"PROGRAMDATA", known_folder(FOLDERID_ProgramData)},
        {"PROGRAMFILES", known_folder(FOLDERID_ProgramFiles)},
        {"PROCESSOR_ARCHITECTURE", "AMD64"},
    };
    for (const auto& [name, value] : exact) {
        ASSERT_FALSE(value.empty()) << name << ": the system gave no value";
        EXPECT_EQ(variables.contains(name) ? variables.at(name) : "(none)", value) << name;
    }
    for (const char* name : {"TEMP", "TMP", "NUMBER_OF_PROCESSORS"})
        EXPECT_FALSE(variables.contains(name) ? variables.at(name).empty() : true) << name;

    const std::set<std::string> allowed = {
        "ALLUSERSPROFILE", "APPDATA",      "COMSPEC",          "LOCALAPPDATA",      "NUMBER_OF_PROCESSORS",
        "PATH",            "PATHEXT",      "PROCESSOR_ARCHITECTURE", "PROCESSOR_LEVEL", "PROCESSOR_REVISION",
        "PROGRAMDATA",     "PROGRAMFILES", "PROGRAMFILES(X86)", "PROGRAMW6432",      "SYSTEMDRIVE",
        "SYSTEMROOT",      "TEMP",         "TMP",              "USERPROFILE",       "WINDIR"};
    for (const auto& [name, value] : variables) {
        // Wine gives every process its own WINE... variables (its folders and
        // loader); Windows adds nothing to the block a process is given.
        if (running_under_wine() && name.starts_with("WINE")) continue;
        EXPECT_TRUE(allowed.contains(name)) << name << "=" << value;
    }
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
