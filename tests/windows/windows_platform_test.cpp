// The Windows platform's system services against the real Win32 API and
// Windows' own tools (Wine's reg.exe and taskkill.exe print as Windows'
// do).
//
// The registry switches and the scans that call these tools parse their
// output with ICU's text rules, which this build has no library for: their
// parsers are tested on fixtures in the Linux build, their command lines run
// here exactly as the switches build them.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "checks/system_switches_registry.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "windows_test_support.h"

namespace orlix::platform {
namespace {

using namespace std::chrono_literals;
using namespace orlix::testing::windows;

const std::string kChild = ORLIX_WINDOWS_TEST_CHILD;

std::wstring system_directory() {
    wchar_t buffer[MAX_PATH];
    return std::wstring(buffer, GetSystemDirectoryW(buffer, MAX_PATH));
}

// A sleeping copy of the test child under a name of its own.
class SleepingProgram {
public:
    explicit SleepingProgram(const std::wstring& folder, const std::wstring& image, const std::wstring& mode = L"sleep")
        : path_(folder + L"\\" + image) {
        CopyFileW(wide(kChild).c_str(), path_.c_str(), FALSE);
        std::wstring command_line = L"\"" + path_ + L"\" " + mode;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(path_.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &startup, &process_)) {
            CloseHandle(process_.hThread);
        }
    }
    ~SleepingProgram() {
        if (!process_.hProcess) return;
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hProcess);
    }
    DWORD pid() const { return process_.dwProcessId; }
    void end() { TerminateProcess(process_.hProcess, 1); }
    bool ended() const { return WaitForSingleObject(process_.hProcess, 30'000) == WAIT_OBJECT_0; }

private:
    std::wstring path_;
    PROCESS_INFORMATION process_{};
};

TEST(WindowsTools, AreTheSystemDirectorysOwn) {
    const std::string system = utf8(system_directory());
    EXPECT_EQ(platform().tools().path_of(Tool::Reg), system + "\\reg.exe");
    EXPECT_EQ(platform().tools().path_of(Tool::Cmd), system + "\\cmd.exe");
    EXPECT_EQ(platform().tools().path_of(Tool::Taskkill), system + "\\taskkill.exe");
    EXPECT_EQ(platform().tools().path_of(Tool::PowerShell), system + "\\WindowsPowerShell\\v1.0\\powershell.exe");
}

// A key the user owns, with the policy value's name: HKCU\Software\Policies
// is read-only for a standard user on Windows (Wine lets anyone write it).
constexpr checks::RegistryDword kUserOwnedValue{"HKCU\\Software\\Orlix Halvane Tests",
                                                checks::kClipboardHistoryPolicy.name};

TEST(WindowsTools, RegistrySwitchValuesAreWrittenReadAndDeletedThroughRegExe) {
    const auto& value = kUserOwnedValue;
    const std::vector<std::string> query = {"query", std::string(value.key), "/v", std::string(value.name)};
    (void)run_tool(platform(), Tool::Reg, {"delete", std::string(value.key), "/v", std::string(value.name), "/f"}, 30s);

    const auto added = run_tool(platform(), Tool::Reg,
                                {"add", std::string(value.key), "/v", std::string(value.name), "/t", "REG_DWORD",
                                 "/d", "0", "/f"},
                                30s);
    ASSERT_TRUE(added.ok()) << added.error();
    EXPECT_TRUE(added->exited_with(0)) << added->standard_error;

    const auto read = run_tool(platform(), Tool::Reg, query, 30s);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(read->exited_with(0));
    // The line the switches read: name, type and the value in hexadecimal.
    const auto lines = read->standard_output;
    EXPECT_NE(lines.find(std::string(value.name) + "    REG_DWORD    0x0"), std::string::npos) << lines;

    const auto deleted =
        run_tool(platform(), Tool::Reg, {"delete", std::string(value.key), "/v", std::string(value.name), "/f"}, 30s);
    ASSERT_TRUE(deleted.ok()) << deleted.error();
    EXPECT_TRUE(deleted->exited_with(0));

    const auto gone = run_tool(platform(), Tool::Reg, query, 30s);
    ASSERT_TRUE(gone.ok()) << gone.error();
    EXPECT_FALSE(gone->exited_with(0)) << "a value that is gone cannot be queried";
    (void)run_tool(platform(), Tool::Reg, {"delete", std::string(value.key), "/f"}, 30s);
}

TEST(WindowsTools, TaskkillEndsAProgramByImageName) {
    ScratchFolder folder(L"taskkill");
    const std::wstring image = L"orlix-doomed-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    SleepingProgram doomed(folder.path(), image);
    ASSERT_NE(doomed.pid(), 0u);
    const auto run = run_tool(platform(), Tool::Taskkill, {"/F", "/IM", utf8(image)}, 30s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_TRUE(run->exited_with(0)) << run->standard_output << run->standard_error;
    EXPECT_TRUE(doomed.ended());
}

// The lock that makes one client the owner of the restore record: another
// process's lock is refused, and it goes when that process is ended.
TEST(WindowsFileLock, AnotherProcesssLockIsRefusedUntilThatProcessEnds) {
    ScratchFolder folder(L"lock");
    const std::wstring lock_file = folder.path() + L"\\switched-off.lock";
    SleepingProgram holder(folder.path(), L"orlix-lock-holder.exe", L"lock \"" + lock_file + L"\"");
    ASSERT_NE(holder.pid(), 0u);
    const auto refused = [&] {
        const auto taken = try_lock_file(std::filesystem::path(lock_file));
        return taken.ok() && *taken == nullptr;
    };
    for (int i = 0; i < 600 && !refused(); ++i) Sleep(50);
    ASSERT_TRUE(refused()) << "the holder never took the lock";

    holder.end();
    // Windows frees an ended process's locks soon after it ends, not at once.
    for (int i = 0; i < 600 && refused(); ++i) Sleep(50);
    const auto taken = try_lock_file(std::filesystem::path(lock_file));
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_NE(*taken, nullptr);
}

TEST(WindowsProcessTable, ListsProcessesWithTheirImageNameAndPath) {
    ScratchFolder folder(L"processes");
    SleepingProgram listed(folder.path(), L"Orlix Listed.exe");
    ASSERT_NE(listed.pid(), 0u);
    const auto processes = platform().processes().snapshot();
    const auto own = std::find_if(processes.begin(), processes.end(),
                                  [](const ProcessInfo& p) { return p.pid == GetCurrentProcessId(); });
    ASSERT_NE(own, processes.end());
    EXPECT_EQ(own->name, "windows_tests.exe");
    const auto other = std::find_if(processes.begin(), processes.end(),
                                    [&](const ProcessInfo& p) { return p.pid == listed.pid(); });
    ASSERT_NE(other, processes.end());
    EXPECT_EQ(other->name, "Orlix Listed.exe");
    ASSERT_TRUE(other->executable_path.has_value());
    EXPECT_TRUE(text_ends_with(*other->executable_path, "\\Orlix Listed.exe")) << *other->executable_path;

    EXPECT_EQ(platform().processes().own_pid(), GetCurrentProcessId());
    ASSERT_TRUE(platform().processes().own_executable_path().has_value());
    EXPECT_TRUE(text_ends_with(*platform().processes().own_executable_path(), "\\windows_tests.exe"));
}

TEST(WindowsProcessTable, EndsAProcessOnlyUnderTheExpectedName) {
    ScratchFolder folder(L"terminate");
    SleepingProgram program(folder.path(), L"expected.exe");
    ASSERT_NE(program.pid(), 0u);
    auto& table = platform().processes();
    EXPECT_EQ(table.terminate_if_named(program.pid(), [](std::string_view name) { return name == "other.exe"; }),
              Termination::NotThatProcess);
    EXPECT_EQ(table.terminate_if_named(program.pid(), [](std::string_view name) { return name == "expected.exe"; }),
              Termination::Ended);
    EXPECT_TRUE(program.ended());
}

TEST(WindowsKnownFolders, ComeFromTheSystem) {
    auto& folders = platform().folders();
    EXPECT_EQ(folders.path(KnownFolder::System), utf8(system_directory()));
    wchar_t windows[MAX_PATH];
    EXPECT_EQ(folders.path(KnownFolder::Windows), utf8(std::wstring(windows, GetWindowsDirectoryW(windows, MAX_PATH))));
    for (const auto folder : {KnownFolder::ProgramFiles, KnownFolder::ProgramData, KnownFolder::RoamingAppData,
                              KnownFolder::LocalAppData}) {
        const auto path = folders.path(folder);
        ASSERT_TRUE(path.has_value());
        EXPECT_NE(GetFileAttributesW(wide(*path).c_str()), INVALID_FILE_ATTRIBUTES) << *path;
    }
}

TEST(WindowsDisplays, ReadTheActiveDisplayConfiguration) {
    const auto paths = platform().displays().active_paths();
    ASSERT_TRUE(paths.has_value());
    ASSERT_FALSE(paths->empty());
    EXPECT_TRUE(std::all_of(paths->begin(), paths->end(),
                            [](const DisplayPath& path) { return (path.flags & kDisplayPathActive) != 0; }));
    EXPECT_FALSE(platform().displays().physical_monitor_counts().empty());
}

TEST(WindowsClipboardHistory, ClearsTheHistoryWhereTheClipboardClassExists) {
    auto& store = platform().clipboard_history();
    store.delete_every_history_item();
    if (running_under_wine()) {
        // Wine has no Windows.ApplicationModel.DataTransfer.Clipboard class:
        // only the way a missing class is answered can be seen here.
        EXPECT_FALSE(store.clear_history());
    } else {
        EXPECT_TRUE(store.clear_history());  // Windows 10 1809 and later
    }
}

}  // namespace
}  // namespace orlix::platform
