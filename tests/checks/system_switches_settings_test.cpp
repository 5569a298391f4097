/*
 * Tests the lookup from a pane name to a Windows settings URI, and the launcher that starts that
 * URI through cmd on a simulated machine. The table test fixes an exact match: only four
 * lower-case names resolve, and two of them go to the same page. The fixture tests read the
 * machine's opened-URI list and its log of tool calls. They show that a known pane runs one cmd
 * start per call, an unknown pane runs nothing and still succeeds, and only a cmd that cannot be
 * launched yields an error.
 */
#include "checks/system_switches_settings.h"

#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using nlohmann::json;
using testing::SimMachineTest;

// One table row: the pane name passed in, and the URI expected back or nullopt when the pane must
// not resolve.
struct PaneCase {
    std::string pane;
    std::optional<std::string> uri;
};

// Names each parameterised case by its pane, JSON-quoted so the empty name and names with spaces
// or shell characters stay readable in test output.
void PrintTo(const PaneCase& c, std::ostream* out) { *out << json(c.pane).dump(); }

class SettingsPane : public ::testing::TestWithParam<PaneCase> {};
TEST_P(SettingsPane, IsComparedExactlyAgainstTheTable) {
    const auto page = settings_page_for_pane(GetParam().pane);
    // Turns a found page into its URI so that one comparison covers both a miss (nullopt) and the
    // exact text of a hit.
    EXPECT_EQ(page ? std::optional<std::string>(settings_page_uri(*page)) : std::nullopt, GetParam().uri);
}
// Rows after the first four are near misses: a capitalised name, the empty string, a trailing
// space, a URI given as a pane, and a name carrying a shell command. Each must resolve to nothing
// rather than match loosely.
INSTANTIATE_TEST_SUITE_P(Table, SettingsPane,
                         ::testing::Values(PaneCase{"notifications", "ms-settings:notifications"},
                                           PaneCase{"focus", "ms-settings:notifications"},
                                           PaneCase{"camera", "ms-settings:privacy-webcam"},
                                           PaneCase{"microphone", "ms-settings:privacy-microphone"},
                                           PaneCase{"Camera", std::nullopt}, PaneCase{"", std::nullopt},
                                           PaneCase{"screen", std::nullopt}, PaneCase{"accessibility", std::nullopt},
                                           PaneCase{"camera ", std::nullopt},
                                           PaneCase{"ms-settings:privacy-webcam", std::nullopt},
                                           PaneCase{"camera & calc.exe", std::nullopt}));

class SettingsPagesTest : public SimMachineTest {};

TEST_F(SettingsPagesTest, AKnownPaneOpensItsPageThroughStart) {
    ASSERT_TRUE(open_privacy_settings(platform(), "focus").ok());
    ASSERT_TRUE(open_privacy_settings(platform(), "camera").ok());
    EXPECT_EQ(machine()["opened_uris"], (json{"ms-settings:notifications", "ms-settings:privacy-webcam"}));
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0]["tool"], "cmd");
    // The URI is the only argument after /D /C start, and each resolved pane adds one call, in
    // call order.
    EXPECT_EQ(calls()[0]["args"], (json{"/D", "/C", "start", "ms-settings:notifications"}));
    EXPECT_EQ(calls()[1]["args"], (json{"/D", "/C", "start", "ms-settings:privacy-webcam"}));
}

TEST_F(SettingsPagesTest, AnyOtherPaneStartsNothingAndIsNoError) {
    // The last name holds quotes and an ampersand; because it does not resolve, no command line is
    // ever built from it.
    for (const char* pane : {"screen", "Camera", "", "\" & calc & \""}) {
        EXPECT_TRUE(open_privacy_settings(platform(), pane).ok()) << pane;
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(machine()["opened_uris"], json::array());
}

TEST_F(SettingsPagesTest, OnlyACmdThatCannotStartIsAnError) {
    // A cmd that launches but reports failure still counts as success, while a cmd that cannot be
    // found makes the call fail with the launcher's error text.
    set_fault("cmd", {{"mode", "fail"}});
    EXPECT_TRUE(open_privacy_settings(platform(), "microphone").ok());

    set_fault("cmd", "missing");
    const auto opened = open_privacy_settings(platform(), "microphone");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "No such file or directory");
    // An unknown pane stays an error-free no-op even with cmd missing, because nothing is started.
    EXPECT_TRUE(open_privacy_settings(platform(), "screen").ok());
}

}  // namespace
}  // namespace orlix::checks
