// check_background_apps: the process table of the simulated machine against
// the background blocklist.

#include <gtest/gtest.h>

#include "background_app_scan.h"
#include "printers.h"
#include "sim_machine_fixture.h"
#include "whitelist_loaders.h"

namespace orlix::testing {
namespace {

using nlohmann::json;
using Blocklist = std::map<std::string, std::string>;

// Two image names share one display name, so the tests can check that a display name appears once
// however many of its images run.
const Blocklist kTeamViewer{{"teamviewer.exe", "TeamViewer"}, {"tv_w32.exe", "TeamViewer"}};

class BackgroundAppScan : public SimMachineTest {
protected:
    // Scans the fixture's simulated process table, so every add_process or change_machine done
    // before the call is what the scan sees.
    std::vector<AppEntry> scan(const Blocklist& blocklist) {
        return scan_background_apps(platform().processes(), blocklist);
    }
};

struct NameCase {
    const char* process_name;
    bool listed;
};

class BackgroundAppNames : public BackgroundAppScan, public ::testing::WithParamInterface<NameCase> {};

// The rows show the match uses the whole lower-cased name, with .exe appended when missing. A
// capitalised extension or no extension matches. A trailing .bak or an extra character does not.
TEST_P(BackgroundAppNames, MatchLowerCasedWithExeAddedWhereMissing) {
    add_process(7100, GetParam().process_name);
    const auto entries = scan(kTeamViewer);
    if (GetParam().listed) {
        // The entry keeps the process name as it ran, not the lower-cased blocklist key.
        EXPECT_EQ(entries, (std::vector<AppEntry>{{GetParam().process_name, "TeamViewer", 7100, false}}));
    } else {
        EXPECT_TRUE(entries.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, BackgroundAppNames,
                         ::testing::Values(NameCase{"TeamViewer.EXE", true}, NameCase{"TeamViewer", true},
                                           NameCase{"teamviewer.exe", true}, NameCase{"TeamViewer.exe.bak", false},
                                           NameCase{"TeamViewer2.exe", false}));

// 7200 is added first, so its name and pid are kept. 7100 and 7300 are dropped, even though 7100
// is the lower pid.
TEST_F(BackgroundAppScan, OneEntryPerDisplayNameFromTheFirstProcessInTheTablesOrder) {
    add_process(7200, "tv_w32.exe");
    add_process(7100, "TeamViewer.exe");
    add_process(7300, "TeamViewer.exe");
    EXPECT_EQ(scan(kTeamViewer), (std::vector<AppEntry>{{"tv_w32.exe", "TeamViewer", 7200, false}}));
}

TEST_F(BackgroundAppScan, TheClientsOwnProcessIsNeverListed) {
    change_machine([](json& m) {
        for (auto& process : m["processes"]) {
            // The fixture marks the client's own row with the pid "self". Renaming that row to a
            // listed image must still give no entry.
            if (process["pid"] == "self") process["name"] = "TeamViewer.exe";
        }
    });
    EXPECT_TRUE(scan(kTeamViewer).empty());
}

// Sorting is by bytes, so upper-case Beta, Team and Teams come before lower-case alpha, and Team
// precedes Teams as its prefix.
TEST_F(BackgroundAppScan, DisplayNamesSortByTheirBytes) {
    add_process(7100, "teams.exe");
    add_process(7200, "team.exe");
    add_process(7300, "alpha.exe");
    add_process(7400, "beta.exe");
    const Blocklist blocklist{
        {"teams.exe", "Teams"}, {"team.exe", "Team"}, {"alpha.exe", "alpha"}, {"beta.exe", "Beta"}};
    EXPECT_EQ(scan(blocklist), (std::vector<AppEntry>{{"beta.exe", "Beta", 7400, false},
                                                      {"team.exe", "Team", 7200, false},
                                                      {"teams.exe", "Teams", 7100, false},
                                                      {"alpha.exe", "alpha", 7300, false}}));
}

// The loaded blocklist has lower-case keys, so mixed-case names still match. Two images with one
// display name give a single entry from the first added, and entries come out sorted by display
// name.
TEST_F(BackgroundAppScan, TheEmbeddedBlocklistFindsNothingOnTheCleanMachineAndRemoteToolsOnceTheyRun) {
    const auto blocklist = load_background_blocklist();
    EXPECT_TRUE(scan(blocklist).empty());
    add_process(7100, "OBS64.exe");
    add_process(7200, "obs32.exe");
    add_process(7300, "AnyDesk.exe");
    EXPECT_EQ(scan(blocklist), (std::vector<AppEntry>{{"AnyDesk.exe", "AnyDesk", 7300, false},
                                                      {"OBS64.exe", "OBS Studio", 7100, false}}));
}

// A process table stub that counts snapshot calls and always reports one process whose name is on
// the test blocklist.
class CountingProcessTable final : public platform::ProcessTable {
public:
    std::vector<platform::ProcessInfo> snapshot() override {
        ++snapshots;
        return {{7100, "TeamViewer.exe", std::nullopt}};
    }
    bool terminate(std::uint32_t) override { return false; }
    std::uint32_t own_pid() override { return 1; }
    std::optional<std::string> own_executable_path() override { return std::nullopt; }
    int snapshots = 0;
};

TEST(BackgroundAppScanWithoutBlocklist, DoesNotLookAtAnyProcess) {
    CountingProcessTable processes;
    // An empty blocklist returns before any snapshot is taken, while a non-empty one takes exactly
    // one.
    EXPECT_TRUE(scan_background_apps(processes, {}).empty());
    EXPECT_EQ(processes.snapshots, 0);
    EXPECT_EQ(scan_background_apps(processes, kTeamViewer).size(), 1u);
    EXPECT_EQ(processes.snapshots, 1);
}

}  // namespace
}  // namespace orlix::testing
