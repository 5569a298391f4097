// close_app on the simulated machine, through the real runner and the fake
// taskkill.

#include <gtest/gtest.h>

#include "close_app.h"
#include "sim_machine_fixture.h"

namespace orlix::testing {
namespace {

using nlohmann::json;
using Arguments = std::vector<std::string>;

constexpr std::uint32_t kOwnPid = 0xFFFFFFFF;  // stands for the client's own pid in the table

// One row of the close table: the name and pid sent, and the expected answer and success flag. It
// also holds every taskkill argument list in call order, and which of the four seeded pids are
// gone afterwards.
struct CloseCase {
    const char* what;
    const char* name;
    std::uint32_t pid;
    const char* answer;  // "Closed ..." or the error text
    bool ok;
    std::vector<Arguments> taskkill_runs;
    std::vector<std::uint32_t> ended;  // of 7100, 7101, 7200, 7300
};

class CloseApp : public SimMachineTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    // Seeds two processes of one image and a third of another. It adds a protected process at 7300
    // that the fake cannot end, and every case starts from this table.
    void SetUp() override {
        SimMachineTest::SetUp();
        add_process(7100, "TeamViewer.exe");
        add_process(7101, "TeamViewer.exe");
        add_process(7200, "notepad.exe");
        change_machine([](json& m) {
            m["processes"].push_back({{"pid", 7300}, {"name", "Guard.exe"}, {"protected", true}});
        });
    }

    std::vector<Arguments> taskkill_runs() {
        std::vector<Arguments> runs;
        for (const auto& call : calls()) {
            // Only taskkill runs are kept, as argument lists, so other tools the runner calls do
            // not affect the comparison.
            if (call["tool"] == "taskkill") runs.push_back(call["args"].get<Arguments>());
        }
        return runs;
    }

    std::vector<std::uint32_t> ended() {
        std::vector<std::uint32_t> gone;
        const json processes = machine()["processes"];
        // Only the four seeded pids are checked, in this fixed order, so the result lists just the
        // ones no longer present.
        for (std::uint32_t pid : {7100u, 7101u, 7200u, 7300u}) {
            const bool running = std::any_of(processes.begin(), processes.end(),
                                             [&](const json& process) { return process["pid"] == pid; });
            if (!running) gone.push_back(pid);
        }
        return gone;
    }

    // Every case must leave the client's own row, marked by the pid "self", in the table.
    bool client_still_listed() {
        const json processes = machine()["processes"];
        return std::any_of(processes.begin(), processes.end(), [](const json& p) { return p["pid"] == "self"; });
    }
};

TEST_P(CloseApp, AnswersAndEndsOnlyWhatItShould) {
    const CloseCase& c = GetParam();
    // The client's real pid is known only from the platform, so the sentinel is replaced with
    // own_pid() here.
    const std::uint32_t pid = c.pid == kOwnPid ? platform().processes().own_pid() : c.pid;
    const auto answer = close_app_process(platform(), c.name, pid);
    ASSERT_EQ(answer.ok(), c.ok);
    EXPECT_EQ(answer.ok() ? *answer : answer.error(), c.answer);
    EXPECT_EQ(taskkill_runs(), c.taskkill_runs);
    EXPECT_EQ(ended(), c.ended);
    EXPECT_TRUE(client_still_listed());
}

// The rows show the order of attempts. Self is refused by pid, or by full name ignoring case. Next
// comes taskkill by image name. A by-pid run follows only when that fails and the pid's current
// image matches the name, with or without .exe. Names with * or a leading / skip taskkill
// entirely.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseApp,
    ::testing::Values(
        CloseCase{"own pid", "notepad.exe", kOwnPid, "Refusing to close self", false, {}, {}},
        CloseCase{"own name in capitals", "APP-ORLIX-HALVANE.EXE", 7200, "Refusing to close self", false, {}, {}},
        CloseCase{"own name without extension",
                  "app-orlix-halvane", 0, "Could not close app-orlix-halvane (no PID found)", false,
                  {{"/F", "/IM", "app-orlix-halvane"}}, {}},
        CloseCase{"every process of the image", "TeamViewer.exe", 7100, "Closed TeamViewer.exe", true,
                  {{"/F", "/IM", "TeamViewer.exe"}}, {7100, 7101}},
        CloseCase{"no such image and no pid", "ghost.exe", 0, "Could not close ghost.exe (no PID found)", false,
                  {{"/F", "/IM", "ghost.exe"}}, {}},
        CloseCase{"no such image and no such pid", "ghost.exe", 9999, "Process ghost.exe not found", false,
                  {{"/F", "/IM", "ghost.exe"}}, {}},
        CloseCase{"by pid when the image name does not match", "notepad", 7200, "Closed notepad", true,
                  {{"/F", "/IM", "notepad"}, {"/F", "/PID", "7200"}}, {7200}},
        CloseCase{"a pid that another program runs under now", "Zoom.exe", 7200, "Process Zoom.exe not found", false,
                  {{"/F", "/IM", "Zoom.exe"}}, {}},
        CloseCase{"a process that cannot be ended", "Guard.exe", 7300, "Failed to close Guard.exe", false,
                  {{"/F", "/IM", "Guard.exe"}, {"/F", "/PID", "7300"}}, {}},
        CloseCase{"a wildcard never reaches taskkill", "*", 0, "Could not close * (no PID found)", false, {}, {}},
        CloseCase{"a wildcard with a pid", "note*", 7200, "Process note* not found", false, {}, {}},
        CloseCase{"a switch never reaches taskkill", "/T", 7100, "Process /T not found", false, {}, {}}),
    [](const auto& info) {
        // Builds a test name from the case label, turning each non-alphanumeric character into an
        // underscore, since gtest accepts only such names.
        std::string name;
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

class CloseAppFallback : public SimMachineTest {};

TEST_F(CloseAppFallback, EndsTheProcessByItsIdWhenTaskkillCannotRun) {
    add_process(7200, "notepad.exe");
    // With taskkill made missing, pid 7200 is still ended directly, and the name check ignores
    // case.
    set_fault("taskkill", "missing");
    EXPECT_EQ(*close_app_process(platform(), "NOTEPAD.EXE", 7200), "Closed NOTEPAD.EXE");
    const json processes = machine()["processes"];
    EXPECT_FALSE(std::any_of(processes.begin(), processes.end(), [](const json& p) { return p["pid"] == 7200; }));
}

TEST_F(CloseAppFallback, TheCheckedForcedEndLeavesAPidThatAnotherProgramRunsUnder) {
    add_process(7200, "notepad.exe");
    auto& processes = platform().processes();
    const auto is_zoom = [](std::string_view image) { return image == "Zoom.exe"; };
    // terminate_if_named ends a pid only when the predicate accepts its current image. A pid with
    // another image, or with no process at all, gives NotThatProcess.
    EXPECT_EQ(processes.terminate_if_named(7200, is_zoom), platform::Termination::NotThatProcess);
    EXPECT_EQ(processes.terminate_if_named(9999, is_zoom), platform::Termination::NotThatProcess);
    EXPECT_EQ(processes.terminate_if_named(7200, [](std::string_view image) { return image == "notepad.exe"; }),
              platform::Termination::Ended);
    // After the single end, the live snapshot and the simulated table must still hold the same
    // number of processes.
    EXPECT_EQ(processes.snapshot().size(), machine()["processes"].size());
}

}  // namespace
}  // namespace orlix::testing
