/*
 * Tests the display probes: the pure counting and chassis-parsing functions through parameter
 * tables, then check_external_displays and count_external_displays on a simulated machine whose
 * JSON model each test edits. The fixture keeps one LaptopFlag per test and hands the monitor
 * count to check as a callback result. That lets tests show that the chassis is asked once per
 * flag and that the monitor count is used only when the display configuration fails. A chassis
 * probe killed at its deadline leaves the flag unanswered, and the last test shows a later USB
 * scan filling it in.
 */
#include "checks/display_probes.h"

#include "checks/peripheral_chassis.h"
#include "checks/peripheral_probes.h"
#include "checks/peripheral_scripts.h"
#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using platform::DisplayPath;
using testing::SimMachineTest;

constexpr std::uint32_t kOther = 0xFFFFFFFFu;  // -1
constexpr std::uint32_t kHdmi = 5;
constexpr std::uint32_t kLvds = 6;
constexpr std::uint32_t kDisplayPortExternal = 10;
constexpr std::uint32_t kDisplayPortEmbedded = 11;
constexpr std::uint32_t kUdiEmbedded = 13;
constexpr std::uint32_t kInternal = 0x80000000u;

// Every table path made here carries the active flag. The last row also builds paths with flags 0
// and 2, and its expected 0 shows those are not counted.
DisplayPath active(std::uint32_t technology) { return {platform::kDisplayPathActive, technology}; }

struct PathCase {
    const char* what;
    std::vector<DisplayPath> paths;
    bool laptop;
    std::uint32_t answer;
};

// gtest finds this PrintTo by argument-dependent lookup and prints the case's description for a
// failing parameter.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.what; }

class DisplayPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DisplayPaths, CountExternalOutputs) {
    EXPECT_EQ(external_display_count(GetParam().paths, GetParam().laptop), GetParam().answer);
}

// On a desktop every active output but one counts, never below zero. On a laptop the four internal
// technologies are passed over and every other one counts, technology other included, so a closed
// lid with two monitors gives 2.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayPaths,
    ::testing::Values(PathCase{"desktop, one monitor", {active(kHdmi)}, false, 0},
                      PathCase{"desktop, two outputs", {active(kHdmi), active(kDisplayPortExternal)}, false, 1},
                      PathCase{"desktop, no output", {}, false, 0},
                      PathCase{"desktop, a built-in panel counts as an output", {active(kLvds), active(kHdmi)}, false, 1},
                      PathCase{"laptop panel on embedded DisplayPort and HDMI", {active(kDisplayPortEmbedded), active(kHdmi)}, true, 1},
                      PathCase{"laptop, lid closed, two monitors", {active(kHdmi), active(kDisplayPortExternal)}, true, 2},
                      PathCase{"laptop, the four internal technologies",
                               {active(kLvds), active(kDisplayPortEmbedded), active(kUdiEmbedded), active(kInternal)}, true, 0},
                      PathCase{"an output of technology other is external", {active(kOther)}, true, 1},
                      PathCase{"inactive paths do not count", {active(kLvds), {0, kHdmi}, {2, kHdmi}}, true, 0}));

struct FallbackCase {
    std::size_t monitors;
    std::vector<std::optional<std::uint32_t>> physical;
    std::uint32_t answer;
};

class MonitorFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(MonitorFallback, CountsMonitorsThenPhysicalMonitors) {
    EXPECT_EQ(monitor_fallback_count(GetParam().monitors, GetParam().physical), GetParam().answer);
}

// Each case expects one less than the displays seen, never below zero: 3 monitors of one physical
// monitor each give 2, 2 monitors with no physical counts give 1, and one monitor standing for two
// gives 1.
INSTANTIATE_TEST_SUITE_P(Table, MonitorFallback,
                         ::testing::Values(FallbackCase{3, {1, 1, 1}, 2}, FallbackCase{2, {}, 1},
                                           FallbackCase{1, {2}, 1},  // one monitor standing for two
                                           FallbackCase{1, {1}, 0}, FallbackCase{0, {}, 0},
                                           FallbackCase{1, {std::nullopt, 2}, 1}, FallbackCase{0, {std::nullopt}, 0}));

struct ChassisCase {
    std::string output;
    bool laptop;
};

class ChassisOutput : public ::testing::TestWithParam<ChassisCase> {};

TEST_P(ChassisOutput, IsALaptopAtTheFirstLaptopType) {
    EXPECT_EQ(chassis_output_is_laptop(GetParam().output), GetParam().laptop);
}

// Lines are read in turn and trimmed. Lines that are no number, such as "+" or "-", are passed
// over, and a value above 4294967295 is no type. A last line without a line feed still counts.
INSTANTIATE_TEST_SUITE_P(Table, ChassisOutput,
                         ::testing::Values(ChassisCase{"3\r\n10\r\n", true}, ChassisCase{"+9\r\n", true},
                                           ChassisCase{"-9\r\n", false}, ChassisCase{"9a\r\n", false},
                                           ChassisCase{"", false}, ChassisCase{"3\r\n", false},
                                           ChassisCase{" 31 \r\n", true}, ChassisCase{"+\r\n-\r\n32\r\n", true},
                                           ChassisCase{"4294967296\r\n", false},
                                           ChassisCase{"8\r\n", true}, ChassisCase{"14", true}));

// 4294967295 is the largest value in 32 unsigned bits; one more is rejected rather than wrapped.
TEST(ChassisType, IsAnUnsignedDecimalWithAnOptionalPlus) {
    EXPECT_EQ(parse_chassis_type("4294967295"), 4294967295u);
    EXPECT_EQ(parse_chassis_type("+007"), 7u);
    EXPECT_EQ(parse_chassis_type("4294967296"), std::nullopt);
    EXPECT_EQ(parse_chassis_type("+"), std::nullopt);
    EXPECT_EQ(parse_chassis_type("1 0"), std::nullopt);
}

class DisplayProbesTest : public SimMachineTest {
protected:
    void set_display(const nlohmann::json& display) {
        change_machine([&](nlohmann::json& m) { m["display"] = display; });
    }
    // The monitor count arrives through a callback. Tests pass an Error where the count must not
    // be used, because an error used there would come back as the answer, as in the "window not
    // found" case.
    Result<std::uint32_t> check(Result<std::size_t> monitors) {
        return check_external_displays(platform(), [&] { return monitors; }, laptop_);
    }

    // One flag serves all checks of a test, so the first chassis answer is reused by the later
    // ones.
    LaptopFlag laptop_;
};

TEST_F(DisplayProbesTest, TheCompliantLaptopHasNoExternalDisplay) {
    const auto answer = check(Error{"never asked"});
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, 0u);
}

TEST_F(DisplayProbesTest, ASecondPathOnTheLaptopIsOneExternalDisplay) {
    change_machine([](nlohmann::json& m) { m["display"]["paths"].push_back({{"output_technology", "hdmi"}}); });
    EXPECT_EQ(*check(Error{"never asked"}), 1u);
}

TEST_F(DisplayProbesTest, ADesktopCountsAllOutputsButOne) {
    change_machine([](nlohmann::json& m) { m["computer"]["chassis_types"] = {3}; });
    // Replaces every path: two external outputs on a desktop count as one external display.
    set_display({{"paths", {{{"output_technology", "hdmi"}}, {{"output_technology", "displayport_external"}}}}});
    EXPECT_EQ(*check(Error{"never asked"}), 1u);
}

TEST_F(DisplayProbesTest, WithoutADisplayConfigurationTheMonitorsCount) {
    // config_fails makes the display configuration unreadable, so the answer comes from the
    // callback's monitor count and the model's physical monitors.
    set_display({{"config_fails", true}, {"monitors", {{{"physical_monitors", 2}}}}});
    EXPECT_EQ(*check(std::size_t{3}), 2u);
    EXPECT_EQ(*check(std::size_t{1}), 1u);  // one monitor standing for two physical ones
    set_display({{"config_fails", true}, {"monitors", nlohmann::json::array()}});
    EXPECT_EQ(*check(std::size_t{0}), 0u);
    EXPECT_EQ(check(Error{"window not found: main"}).error(), "window not found: main");
    // The chassis was never needed.
    EXPECT_TRUE(calls().empty());
}

TEST_F(DisplayProbesTest, TheChassisIsAskedOnceForTheLifeOfTheFlag) {
    EXPECT_EQ(*check(Error{"never asked"}), 0u);
    change_machine([](nlohmann::json& m) {
        m["computer"]["chassis_types"] = {3};
        m["display"]["paths"].push_back({{"output_technology", "hdmi"}});
    });
    EXPECT_EQ(*check(Error{"never asked"}), 1u);  // still a laptop: 1 external, not 2 - 1
    ASSERT_EQ(calls().size(), 1u);
    // The recorded call's last argument is the script text; only the chassis script ran.
    EXPECT_EQ(calls()[0]["args"].back(), kChassisTypesScript);
}

// A closed laptop with one external monitor, whose first chassis probe is
// killed at its deadline: counted by the desktop rule meanwhile, without a
// second wait on the UI thread, and by the laptop rule once the USB scan's
// probe has answered.
TEST_F(DisplayProbesTest, AChassisProbeKilledAtItsDeadlineIsAskedAgain) {
    set_display({{"paths", {{{"output_technology", "hdmi"}}}}});
    set_fault("powershell", {{"mode", "hang"}, {"match", "Win32_SystemEnclosure"}});
    // The chassis probe hangs and is killed after 500 ms. The machine is then read as a desktop,
    // so one HDMI output minus one gives 0.
    EXPECT_EQ(count_external_displays(platform(), laptop_, std::chrono::milliseconds(500)), 0u);
    EXPECT_EQ(*check(Error{"never asked"}), 0u);
    // The check after it starts no second chassis probe, so there is still one call.
    EXPECT_EQ(calls().size(), 1u);

    set_fault("powershell", nullptr);
    // The USB scan's own chassis probe answers laptop into the shared flag, so the next count uses
    // the laptop rule and gives 1.
    const auto usb = check_unauthorized_usb(platform(), laptop_);
    ASSERT_TRUE(usb.ok()) << usb.error();
    EXPECT_EQ(*usb, std::vector<std::string>{});
    EXPECT_EQ(*check(Error{"never asked"}), 1u);
}

}  // namespace
}  // namespace orlix::checks
