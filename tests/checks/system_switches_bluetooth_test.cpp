/*
 * Tests the bluetooth switch against a simulated machine. A table pins how radio_answer reads the
 * query output, and two tests pin the toggle failure text. The fixture tests then run query,
 * disable, restore and enforce against the machine's radio state, read the result back through
 * machine(), and count switch scripts to show how many switches were tried. saved_ carries what
 * disable_bluetooth recorded over to restore_bluetooth within one test. A fault set with set_fault
 * changes how the simulated powershell answers the calls whose script matches a given text.
 */
#include "checks/system_switches_bluetooth.h"

#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using nlohmann::json;
using testing::SimMachineTest;

// Raw query output paired with the expected answer: true for on, false for off, nullopt when no
// single state line can be read.
struct RadioCase {
    std::string output;
    std::optional<bool> answer;
};

// Prints the output as a JSON string, so escaped line breaks and non-ASCII spaces stay visible in
// failure messages.
void PrintTo(const RadioCase& c, std::ostream* out) { *out << json(c.output).dump(); }

class RadioAnswer : public ::testing::TestWithParam<RadioCase> {};
TEST_P(RadioAnswer, MapsTheTrimmedLowerCasedStatePastWarnings) { EXPECT_EQ(radio_answer(GetParam().output), GetParam().answer); }
// Case and surrounding white space are ignored, including a non-breaking space and a line
// separator. WARNING lines are skipped before or after the state. Disabled and any casing of
// Unknown count as off. None, empty output, warnings alone, two state lines or an exception
// message give no answer.
INSTANTIATE_TEST_SUITE_P(Table, RadioAnswer,
                         ::testing::Values(RadioCase{"On\r\n", true}, RadioCase{"\u00a0ON\u2028", true},
                                           RadioCase{"Off\r\n", false}, RadioCase{"Disabled\r\n", false},
                                           RadioCase{"UNKNOWN", false}, RadioCase{"none\r\n", std::nullopt},
                                           RadioCase{"", std::nullopt},
                                           RadioCase{"On\r\nWARNING: radio access denied\r\n", true},
                                           RadioCase{"WARNING: x\r\nOff\r\n", false},
                                           RadioCase{"WARNING: x\r\n", std::nullopt},
                                           RadioCase{"On\r\nOff\r\n", std::nullopt},
                                           RadioCase{"Exception calling \"Wait\"", std::nullopt}));

TEST(ToggleFailedText, CarriesTheErrorOutputWithoutSurroundingWhiteSpace) {
    // The error output is trimmed of spaces and line breaks on both sides before it is put after
    // the prefix.
    EXPECT_EQ(toggle_failed_text({1, "", "  \r\n Access is denied. \r\n"}), "bluetooth toggle failed: Access is denied.");
}

TEST(ToggleFailedText, NamesTheToolAndItsStatusWhenItPrintedNoError) {
    // Blank error output falls back to naming powershell and its status, with its own wording when
    // there is no status. The middle text ("no-bt") is never used, even when it is not empty.
    EXPECT_EQ(toggle_failed_text({1, "no-bt\r\n", " \r\n"}), "bluetooth toggle failed: powershell exited with status 1");
    EXPECT_EQ(toggle_failed_text({std::nullopt, "", ""}),
              "bluetooth toggle failed: powershell ended without an exit status");
}

class BluetoothTest : public SimMachineTest {
protected:
    // A null state stands for a machine without a bluetooth radio.
    void set_radio(json state) {
        change_machine([&](json& m) { m["bluetooth"]["radio"] = std::move(state); });
    }
    json radio() { return machine()["bluetooth"]["radio"]; }

    // Only switch scripts contain SetStateAsync in their last argument, so queries are not
    // counted.
    std::size_t switch_scripts() {
        std::size_t count = 0;
        for (const auto& call : calls()) {
            if (call["tool"] == "powershell" &&
                call["args"].back().get<std::string>().find("SetStateAsync") != std::string::npos)
                ++count;
        }
        return count;
    }

    // Only scripts matching SetStateAsync fail, so queries still answer.
    void fail_switching(const std::string& standard_error) {
        set_fault("powershell", {{"mode", "fail"}, {"match", "SetStateAsync"}, {"stderr", standard_error}});
    }

    // The record that disable fills and restore reads. Each test gets a fresh fixture and so a
    // fresh record.
    SavedSwitchState saved_;
};

// The second restore finds the record spent: the radio, switched off by hand, stays off, and the
// count stays at two switches (one off, one on).
TEST_F(BluetoothTest, ARadioThatWasOnIsSwitchedOffAndBackOnOnce) {
    EXPECT_EQ(query_bluetooth_radio(platform()), true);
    ASSERT_TRUE(disable_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(radio(), "Off");

    ASSERT_TRUE(restore_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(radio(), "On");

    set_radio("Off");
    ASSERT_TRUE(restore_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(radio(), "Off");
    EXPECT_EQ(switch_scripts(), 2u);
}

// With no radio, enforce answers false for nothing switched. The one counted switch is the direct
// call.
TEST_F(BluetoothTest, WithoutARadioNothingIsRecordedOrSwitched) {
    set_radio(nullptr);
    EXPECT_EQ(query_bluetooth_radio(platform()), std::nullopt);
    ASSERT_TRUE(disable_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(saved_.take(), std::nullopt);
    EXPECT_EQ(enforce_bluetooth_off(platform()).value(), false);
    // A direct switch finds no radio and still succeeds.
    EXPECT_TRUE(set_bluetooth_radio(platform(), false).ok());
    EXPECT_EQ(switch_scripts(), 1u);
}

// Disabled and Unknown radios are recorded as off, so restore leaves them as found, and disable
// does not even run a switch for them.
TEST_F(BluetoothTest, ADisabledOrUnknownRadioIsRecordedOffAndNeverSwitchedOn) {
    for (const char* state : {"Disabled", "Unknown"}) {
        set_radio(state);
        ASSERT_TRUE(disable_bluetooth(platform(), saved_).ok());
        ASSERT_TRUE(restore_bluetooth(platform(), saved_).ok());
        EXPECT_EQ(radio(), state);
    }
    EXPECT_EQ(switch_scripts(), 0u);
}

// The error is trimmed of the padding given here. The three counted switches are one each from
// disable, enforce and restore.
TEST_F(BluetoothTest, AFailedSwitchAnswersTheToggleTextAndKeepsTheRecord) {
    fail_switching("  Exception calling \"SetStateAsync\"  ");
    const auto disabled = disable_bluetooth(platform(), saved_);
    ASSERT_FALSE(disabled.ok());
    EXPECT_EQ(disabled.error(), "bluetooth toggle failed: Exception calling \"SetStateAsync\"");
    EXPECT_EQ(radio(), "On");

    const auto enforced = enforce_bluetooth_off(platform());
    ASSERT_FALSE(enforced.ok());
    EXPECT_EQ(enforced.error(), "bluetooth toggle failed: Exception calling \"SetStateAsync\"");

    // The record said on, so the restore tries to switch it on.
    EXPECT_FALSE(restore_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(switch_scripts(), 3u);
}

TEST_F(BluetoothTest, AFailedSwitchWithoutErrorOutputNamesTheExitStatus) {
    set_fault("powershell", {{"mode", "fail"}, {"match", "SetStateAsync"}, {"stderr", ""}, {"exit_code", 3}});
    const auto enforced = enforce_bluetooth_off(platform());
    ASSERT_FALSE(enforced.ok());
    EXPECT_EQ(enforced.error(), "bluetooth toggle failed: powershell exited with status 3");
}

// An exit status of zero means success even with error output. Under switch_denied the radio stays
// on, yet enforce reports true, since it saw the radio on and the script exited with zero.
TEST_F(BluetoothTest, ASwitchThatExitsWithZeroSucceedsWhateverItPrinted) {
    set_fault("powershell", {{"mode", "stderr"}, {"match", "SetStateAsync"}, {"stderr", "WARNING: slow radio"}});
    EXPECT_TRUE(set_bluetooth_radio(platform(), false).ok());
    change_machine([](json& m) { m["bluetooth"]["switch_denied"] = true; });
    set_radio("On");
    EXPECT_EQ(enforce_bluetooth_off(platform()).value(), true);
    EXPECT_EQ(radio(), "On");  // the system refused, which the script does not report
}

// The fault adds a second state line to the query, so there is no answer, and disable then leaves
// the radio on without switching.
TEST_F(BluetoothTest, AQueryWithASecondLineIsNoAnswer) {
    set_fault("powershell", {{"mode", "stdout"}, {"match", "State.ToString"}, {"stdout", "Off\r\n"}});
    EXPECT_EQ(query_bluetooth_radio(platform()), std::nullopt);
    ASSERT_TRUE(disable_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(radio(), "On");
}

// A warning line in the query output does not hide the On state, so disable still switches the
// radio off.
TEST_F(BluetoothTest, AWarningLineBeforeTheAnswerHidesNoRadio) {
    set_fault("powershell", {{"mode", "stdout"}, {"match", "State.ToString"}, {"stdout", "WARNING: x\r\n"}});
    EXPECT_EQ(query_bluetooth_radio(platform()), true);
    ASSERT_TRUE(disable_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(radio(), "Off");
}

// A missing powershell makes every query find no radio, so disable, enforce and restore succeed.
// Only the direct switch reports the start error.
TEST_F(BluetoothTest, WithoutPowerShellOnlyTheSwitchItselfFails) {
    set_fault("powershell", "missing");
    EXPECT_TRUE(disable_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(enforce_bluetooth_off(platform()).value(), false);
    EXPECT_TRUE(restore_bluetooth(platform(), saved_).ok());
    const auto switched = set_bluetooth_radio(platform(), false);
    ASSERT_FALSE(switched.ok());
    EXPECT_EQ(switched.error(), "No such file or directory");
}

// Enforce answers true only when it switched. It leaves the record alone, so restore still
// switches on what disable saw on.
TEST_F(BluetoothTest, EnforceSwitchesOffWithoutTouchingTheRecord) {
    ASSERT_TRUE(disable_bluetooth(platform(), saved_).ok());
    set_radio("On");  // switched on again during the exam
    EXPECT_EQ(enforce_bluetooth_off(platform()).value(), true);
    EXPECT_EQ(radio(), "Off");
    EXPECT_EQ(enforce_bluetooth_off(platform()).value(), false);
    ASSERT_TRUE(restore_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(radio(), "On");
}

// A poisoned record lets disable switch off but gives restore nothing to switch back on.
TEST_F(BluetoothTest, APoisonedRecordSwitchesOffButNeverBackOn) {
    saved_.poison();
    ASSERT_TRUE(disable_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(radio(), "Off");
    ASSERT_TRUE(restore_bluetooth(platform(), saved_).ok());
    EXPECT_EQ(radio(), "Off");
}

}  // namespace
}  // namespace orlix::checks
