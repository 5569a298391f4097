// The fake tools, started through the real runner as the system starts them.

#include "platform/platform.h"
#include "sim_machine_fixture.h"

namespace orlix::testing {
namespace {

using namespace std::chrono_literals;
using platform::Tool;

// The fixture's machine backs the fake tools. run starts a tool through platform::run_tool, the
// real runner, with a 10 second deadline unless a test passes another.
class FakeToolsTest : public SimMachineTest {
protected:
    Result<platform::ChildExit> run(Tool tool, const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds deadline = 10s) {
        return platform::run_tool(platform(), tool, arguments, deadline);
    }
};

TEST_F(FakeToolsTest, UnknownScriptFailsLikeAParseError) {
    // This script differs from the known one only by a lowercase l in place of I, so the fake does
    // not recognize it. It answers the way PowerShell answers a parse failure: exit 1, nothing on
    // standard output, and the quoted line in the error.
    const auto run = platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLlX'");
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_TRUE(run->exited_with(1));
    EXPECT_TRUE(run->standard_output.empty());
    EXPECT_NE(run->standard_error.find("ParserError"), std::string::npos);
    EXPECT_NE(run->standard_error.find("+ Write-Output 'HALVANE_OK_ORLlX'"), std::string::npos);
}

TEST_F(FakeToolsTest, PowerShellIsOnlyAnsweredAsTheSystemStartsIt) {
    const std::string script = "Write-Output 'HALVANE_OK_ORLIX'";
    // Each list leaves out part of what run_powershell passes. The fake answers the known script
    // only for the full start, and every partial start exits 1.
    const std::vector<std::vector<std::string>> partial_starts = {
        {"-Command", script},
        {"-NoProfile", "-Command", script},
        {"-NoProfile", "-NonInteractive", "-Command"},
    };
    for (const auto& arguments : partial_starts) {
        const auto partial = run(Tool::PowerShell, arguments);
        ASSERT_TRUE(partial.ok()) << partial.error();
        EXPECT_TRUE(partial->exited_with(1)) << arguments.size() << " arguments";
    }
    const auto known = platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLIX'");
    ASSERT_TRUE(known.ok()) << known.error();
    // The fake ends its output lines with CRLF, as the Windows tool does.
    EXPECT_EQ(known->standard_output, "HALVANE_OK_ORLIX\r\n");
    EXPECT_TRUE(known->exited_with(0));
}

// A command line ends at a NUL: PowerShell would run only the text before it.
TEST_F(FakeToolsTest, AScriptHoldingANulIsNotRunAtAll) {
    using namespace std::string_literals;
    const auto run = platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLIX'\0; Remove-Item 'C:\\x'"s);
    // run_powershell refuses before starting anything, so the call log stays empty. calls() reads
    // a missing log as no records.
    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.error().find("NUL"), std::string::npos);
    EXPECT_TRUE(calls().empty());
}

TEST_F(FakeToolsTest, RegQueriesAddsAndDeletesValuesInRegsOwnFormat) {
    const std::string key = "HKCU\\Software\\Microsoft\\Clipboard";
    const auto missing = run(Tool::Reg, {"query", key, "/v", "EnableClipboardHistory"});
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->exited_with(1));
    EXPECT_EQ(missing->standard_error,
              "ERROR: The system was unable to find the specified registry key or value.\r\n");

    const auto added =
        run(Tool::Reg, {"add", key, "/v", "EnableClipboardHistory", "/t", "REG_DWORD", "/d", "1", "/f"});
    ASSERT_TRUE(added.ok());
    EXPECT_TRUE(added->exited_with(0));
    EXPECT_EQ(added->standard_output, "The operation completed successfully.\r\n\r\n");
    // add stores the DWORD under the key text exactly as it was given.
    EXPECT_EQ(machine()["registry"][key]["EnableClipboardHistory"]["data"], 1);

    // This query uses different case and still finds the value. The output spells the root out as
    // HKEY_CURRENT_USER and shows the data in hex.
    const auto found = run(Tool::Reg, {"query", "hkcu\\software\\microsoft\\clipboard", "/v", "EnableClipboardHistory"});
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found->exited_with(0));
    EXPECT_EQ(found->standard_output,
              "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Clipboard\r\n"
              "    EnableClipboardHistory    REG_DWORD    0x1\r\n\r\n");

    const auto deleted = run(Tool::Reg, {"delete", key, "/v", "EnableClipboardHistory", "/f"});
    ASSERT_TRUE(deleted.ok());
    EXPECT_TRUE(deleted->exited_with(0));
    const auto deleted_again = run(Tool::Reg, {"delete", key, "/v", "EnableClipboardHistory", "/f"});
    ASSERT_TRUE(deleted_again.ok());
    // Deleting a value that is already gone exits 1, as the first query for it did.
    EXPECT_TRUE(deleted_again->exited_with(1));
}

TEST_F(FakeToolsTest, TaskkillEndsEveryProcessOfAnImageOrOnePid) {
    add_process(7001, "VirtualBoxVM.exe");
    add_process(7002, "virtualboxvm.exe");
    add_process(7003, "vmware-vmx.exe");
    // /IM matches image names without regard to case and ends every match, with one SUCCESS line
    // each in machine order.
    const auto by_image = run(Tool::Taskkill, {"/F", "/IM", "virtualboxvm.exe"});
    ASSERT_TRUE(by_image.ok());
    EXPECT_TRUE(by_image->exited_with(0));
    EXPECT_EQ(by_image->standard_output,
              "SUCCESS: The process \"VirtualBoxVM.exe\" with PID 7001 has been terminated.\r\n"
              "SUCCESS: The process \"virtualboxvm.exe\" with PID 7002 has been terminated.\r\n");

    const auto absent = run(Tool::Taskkill, {"/F", "/IM", "vboxheadless.exe"});
    ASSERT_TRUE(absent.ok());
    // An image with no running process exits 128 with taskkill's not-found message.
    EXPECT_TRUE(absent->exited_with(128));
    EXPECT_EQ(absent->standard_error, "ERROR: The process \"vboxheadless.exe\" not found.\r\n");

    const auto by_pid = run(Tool::Taskkill, {"/F", "/PID", "7003"});
    ASSERT_TRUE(by_pid.ok());
    EXPECT_TRUE(by_pid->exited_with(0));

    const auto protected_process = run(Tool::Taskkill, {"/F", "/IM", "csrss.exe"});
    ASSERT_TRUE(protected_process.ok());
    EXPECT_TRUE(protected_process->exited_with(1));
    EXPECT_NE(protected_process->standard_error.find("Reason: Access is denied."), std::string::npos);
    // Three processes were added and three ended, and csrss was refused, so the count is back to
    // the committed 19.
    EXPECT_EQ(machine()["processes"].size(), 19u);
}

TEST_F(FakeToolsTest, CmdStartRecordsTheOpenedPage) {
    // The case of the switches, an optional /D and the case of start do not matter. Each page is
    // added to opened_uris in call order.
    const std::vector<std::vector<std::string>> starts = {
        {"/C", "start", "ms-settings:notifications"},
        {"/D", "/C", "start", "ms-settings:privacy-webcam"},
        {"/d", "/c", "START", "ms-settings:privacy-microphone"},
    };
    for (const auto& arguments : starts) {
        const auto opened = run(Tool::Cmd, arguments);
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_TRUE(opened->exited_with(0)) << arguments[0] << ": " << opened->standard_error;
    }
    EXPECT_EQ(machine()["opened_uris"], nlohmann::json::array({"ms-settings:notifications", "ms-settings:privacy-webcam",
                                                               "ms-settings:privacy-microphone"}));
}

TEST_F(FakeToolsTest, FaultsPerTool) {
    set_fault("powershell", "missing");
    const auto missing = platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLIX'");
    ASSERT_FALSE(missing.ok());
    // A missing tool makes the runner itself fail with the system's error text, rather than
    // reporting an exit status.
    EXPECT_EQ(missing.error(), "No such file or directory");

    set_fault("powershell", "hang");
    const auto hung = platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLIX'", 300ms);
    ASSERT_FALSE(hung.ok());
    // A hanging tool is cut off at the 300 ms deadline and reported as an error.
    EXPECT_NE(hung.error().find("did not finish"), std::string::npos);

    set_fault("powershell", "garbage");
    const auto garbage = platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLIX'");
    ASSERT_TRUE(garbage.ok());
    // The garbage fault's output arrives with U+FFFD in place of bytes that did not decode, and
    // the known answer is absent.
    EXPECT_NE(garbage->standard_output.find("\uFFFD"), std::string::npos);
    EXPECT_EQ(garbage->standard_output.find("HALVANE_OK_ORLIX"), std::string::npos);

    set_fault("reg", {{"mode", "fail"}, {"exit_code", 5}, {"stderr", "ERROR: Access is denied."}});
    const auto failed = run(Tool::Reg, {"query", "HKCU\\Software", "/v", "x"});
    ASSERT_TRUE(failed.ok());
    EXPECT_TRUE(failed->exited_with(5));
    // The fault's stderr text comes back with CRLF added.
    EXPECT_EQ(failed->standard_error, "ERROR: Access is denied.\r\n");

    set_fault("powershell", {{"mode", "stderr"}, {"stderr", "WARNING: slow"}});
    const auto warned = platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLIX'");
    ASSERT_TRUE(warned.ok());
    // The stderr mode still gives the normal answer and adds its text on standard error.
    EXPECT_EQ(warned->standard_output, "HALVANE_OK_ORLIX\r\n");
    EXPECT_EQ(warned->standard_error, "WARNING: slow\r\n");

    // A fault can be limited to calls whose arguments hold a text.
    set_fault("taskkill", {{"mode", "exit_code"}, {"exit_code", 7}, {"match", "vmware"}});
    EXPECT_TRUE(run(Tool::Taskkill, {"/F", "/IM", "vmware-vmx.exe"})->exited_with(7));
    // nothing.exe does not contain the match text, so taskkill answers normally: no such process,
    // exit 128.
    EXPECT_TRUE(run(Tool::Taskkill, {"/F", "/IM", "nothing.exe"})->exited_with(128));
}

TEST_F(FakeToolsTest, EveryCallIsLogged) {
    (void)run(Tool::Cmd, {"/C", "start", "ms-settings:privacy-webcam"});
    (void)platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLIX'");
    const auto log = calls();
    // Each started tool appends one record with its name and arguments, and PowerShell's script is
    // its last argument.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["tool"], "cmd");
    EXPECT_EQ(log[0]["args"], nlohmann::json::array({"/C", "start", "ms-settings:privacy-webcam"}));
    EXPECT_EQ(log[1]["tool"], "powershell");
    EXPECT_EQ(log[1]["args"].back(), "Write-Output 'HALVANE_OK_ORLIX'");
}

TEST_F(FakeToolsTest, AToolsStartUpDelayIsTheMachines) {
    change_machine([](nlohmann::json& m) { m["startup_delay_ms"] = {{"powershell", 40}}; });
    (void)platform::run_powershell(platform(), "Write-Output 'HALVANE_OK_ORLIX'");
    (void)run(Tool::Reg, {"query", "HKCU\\Software\\Microsoft\\Clipboard"});
    const auto log = calls();
    ASSERT_EQ(log.size(), 2u);
    // The delay is logged only for tools the machine gives one; reg has none, so its record lacks
    // the field.
    EXPECT_EQ(log[0]["startup_delay_ms"], 40);
    EXPECT_FALSE(log[1].contains("startup_delay_ms"));
}

}  // namespace
}  // namespace orlix::testing
