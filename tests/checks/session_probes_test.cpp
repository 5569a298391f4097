/*
 * Checks the session probes, both as pure functions and against a simulated machine that
 * SessionProbesTest reshapes through change_machine, add_process and set_fault. The table test
 * pins remote_session_answer by itself; the fixture tests then read check_remote_sessions,
 * check_remote_tools, check_screen_readers, check_tooling_intact and check_is_frontmost after each
 * change. Within a test, the changes build on one another: each assertion sees the machine as the
 * earlier lines left it.
 */
#include "checks/session_probes.h"

#include <unistd.h>

#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using namespace std::chrono_literals;
using testing::SimMachineTest;
using Names = std::vector<std::string>;

struct SessionCase {
    std::optional<std::uint32_t> active;  // none: the enumeration failed
    bool own_remote;
    std::uint32_t answer;
};

void PrintTo(const SessionCase& c, std::ostream* out) {
    *out << (c.active ? std::to_string(*c.active) : std::string("failed")) << (c.own_remote ? " remote" : " local");
}

class SessionCount : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionCount, CountsActiveSessionsBeyondTheFirstOrTheOwnRemoteOne) {
    EXPECT_EQ(remote_session_answer(GetParam().active, GetParam().own_remote), GetParam().answer);
}

// Trace of the table: two or more active sessions give active minus one, for example 3 gives 2.
// Fewer than two give 0. A remote own session raises the answer to at least 1. A failed
// enumeration answers 1 for a remote own session and 0 otherwise.
INSTANTIATE_TEST_SUITE_P(Table, SessionCount,
                         ::testing::Values(SessionCase{std::nullopt, false, 0}, SessionCase{std::nullopt, true, 1},
                                           SessionCase{0, false, 0}, SessionCase{0, true, 1},
                                           SessionCase{1, false, 0}, SessionCase{1, true, 1},
                                           SessionCase{2, false, 1}, SessionCase{2, true, 1},
                                           SessionCase{3, false, 2}, SessionCase{3, true, 2}));

class SessionProbesTest : public SimMachineTest {
protected:
    // Each call rebuilds the whole session list, giving ids from 0 in list order, so a call never
    // adds to the sessions of the one before.
    void set_sessions(bool own_remote, const std::vector<std::string>& states, bool fails = false) {
        change_machine([&](nlohmann::json& m) {
            auto& sessions = m["sessions"];
            sessions["own_session_remote"] = own_remote;
            sessions["enumeration_fails"] = fails;
            sessions["list"] = nlohmann::json::array();
            std::uint32_t id = 0;
            for (const auto& state : states) sessions["list"].push_back({{"id", id++}, {"state", state}});
        });
    }
};

TEST_F(SessionProbesTest, SessionCountOnTheSimulatedMachine) {
    EXPECT_EQ(check_remote_sessions(platform()), 0u);  // the default console session

    set_sessions(true, {"Disconnected", "Active"});
    EXPECT_EQ(check_remote_sessions(platform()), 1u);

    // Only "Active" states count here: four sessions with one "Listen" count as three active,
    // which answers 2 whether or not the own session is remote.
    set_sessions(false, {"Active", "Active", "Active", "Listen"});
    EXPECT_EQ(check_remote_sessions(platform()), 2u);
    set_sessions(true, {"Active", "Active", "Active", "Listen"});
    EXPECT_EQ(check_remote_sessions(platform()), 2u);

    // Once the enumeration fails, the listed sessions are ignored: two Active sessions with a
    // local own session still answer 0.
    set_sessions(true, {}, true);
    EXPECT_EQ(check_remote_sessions(platform()), 1u);
    set_sessions(false, {"Active", "Active"}, true);
    EXPECT_EQ(check_remote_sessions(platform()), 0u);
}

TEST_F(SessionProbesTest, RemoteToolsKeepTheirCapitalsSortedOnce) {
    EXPECT_EQ(check_remote_tools(platform()), Names{});

    // Two processes with the same name are reported once.
    add_process(7001, "TeamViewer.exe");
    add_process(7002, "TeamViewer.exe");
    EXPECT_EQ(check_remote_tools(platform()), Names{"TeamViewer.exe"});

    add_process(7003, "teamviewer.exe");
    add_process(7004, "AnyDesk.exe");
    add_process(7005, "teamviewer_service.exe");
    add_process(7006, "myanydesk.exe");
    add_process(7007, "anydesk");
    // The names match case-sensitively and in full: "teamviewer_service.exe", "myanydesk.exe" and
    // "anydesk" are left out. The output is deduplicated and sorted bytewise, so uppercase
    // "AnyDesk.exe" and "TeamViewer.exe" come before lowercase "teamviewer.exe".
    EXPECT_EQ(check_remote_tools(platform()), (Names{"AnyDesk.exe", "TeamViewer.exe", "teamviewer.exe"}));
}

TEST_F(SessionProbesTest, ScreenReadersKeepProcessOrderAndRepeats) {
    EXPECT_EQ(check_screen_readers(platform()), Names{});

    add_process(7001, "nvda.exe");
    add_process(7002, "ZoomText.exe");
    add_process(7003, "nvda.exe");
    add_process(7004, "NVDA.EXE");
    add_process(7005, "nvda_NoUIAccess.EXE");
    add_process(7006, "nvda_helper.exe");
    // Unlike the remote tools, matching ignores case ("NVDA.EXE" counts) but still needs the whole
    // name ("nvda_helper.exe" does not count). Every matching process appears in process order,
    // repeats included.
    EXPECT_EQ(check_screen_readers(platform()),
              (Names{"nvda.exe", "ZoomText.exe", "nvda.exe", "NVDA.EXE", "nvda_NoUIAccess.EXE"}));
}

TEST_F(SessionProbesTest, ToolingIntactWhenTheMarkerArrivesAnywhere) {
    EXPECT_TRUE(check_tooling_intact(platform()));

    // Only the marker counts: not the exit status, not standard error.
    set_fault("powershell", {{"mode", "stdout"}, {"stdout", "WARNING: profile skipped\r\nxHALVANE_OK_ORLIX"}});
    // The marker still counts when it shares a line with the text printed before it.
    EXPECT_TRUE(check_tooling_intact(platform()));
    set_fault("powershell", {{"mode", "exit_code"}, {"exit_code", 1}});
    EXPECT_TRUE(check_tooling_intact(platform()));
    set_fault("powershell", {{"mode", "stderr"}, {"stderr", "error"}});
    EXPECT_TRUE(check_tooling_intact(platform()));
}

TEST_F(SessionProbesTest, ToolingBrokenWhenPowerShellIsMissingHangsOrPrintsSomethingElse) {
    set_fault("powershell", "missing");
    EXPECT_FALSE(check_tooling_intact(platform()));

    set_fault("powershell", "garbage");
    EXPECT_FALSE(check_tooling_intact(platform()));

    set_fault("powershell", {{"mode", "fail"}, {"stderr", "Access is denied."}});
    EXPECT_FALSE(check_tooling_intact(platform()));

    set_fault("powershell", "hang");
    const auto started = std::chrono::steady_clock::now();
    // A hanging PowerShell must be given up at the passed timeout: 300 ms here, checked against a
    // 5 s ceiling.
    EXPECT_FALSE(check_tooling_intact(platform(), 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(ToolingMarker, IsFoundInsideOtherOutput) {
    EXPECT_TRUE(output_has_tooling_marker("HALVANE_OK_ORLIX\r\n"));
    EXPECT_TRUE(output_has_tooling_marker("noise HALVANE_OK_ORLIXnoise"));
    // The marker is a case-sensitive substring, so a truncated or lowercased copy, or empty
    // output, fails.
    EXPECT_FALSE(output_has_tooling_marker("HALVANE_OK_ORLI"));
    EXPECT_FALSE(output_has_tooling_marker("halvane_ok_orlix"));
    EXPECT_FALSE(output_has_tooling_marker(""));
}

TEST_F(SessionProbesTest, FrontmostOnlyWhenThisProcessOwnsTheForegroundWindow) {
    // On the default machine this process owns the foreground window. A foreign owner pid, a null
    // owner or no foreground window at all each answer false.
    EXPECT_TRUE(check_is_frontmost(platform()));

    change_machine([](nlohmann::json& m) { m["foreground_window"]["owner_pid"] = 3888; });
    EXPECT_FALSE(check_is_frontmost(platform()));

    change_machine([](nlohmann::json& m) { m["foreground_window"]["owner_pid"] = nullptr; });
    EXPECT_FALSE(check_is_frontmost(platform()));

    change_machine([](nlohmann::json& m) { m["foreground_window"] = nullptr; });
    EXPECT_FALSE(check_is_frontmost(platform()));
}

}  // namespace
}  // namespace orlix::checks
