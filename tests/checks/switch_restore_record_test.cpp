#include "checks/switch_restore_record.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "checks/hypervisor_controls.h"
#include "checks/system_switches_bluetooth.h"
#include "checks/system_switches_recovery.h"
#include "checks/system_switches_registry.h"
#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::SimMachineTest;
using enum SwitchedOff;

const SwitchedOffSet kAll = {Notifications, ClipboardHistory, Bluetooth, Hypervisor};

struct TextCase {
    SwitchedOffSet entries;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.text; }

class RecordText : public ::testing::TestWithParam<TextCase> {};
TEST_P(RecordText, WritesTheEntriesInRestoreOrderAndReadsThemBack) {
    EXPECT_EQ(record_text(GetParam().entries), GetParam().text);
    EXPECT_EQ(parse_record(GetParam().text), GetParam().entries);
}
INSTANTIATE_TEST_SUITE_P(
    Table, RecordText,
    ::testing::Values(TextCase{{}, R"({"switched_off":[]})"},
                      TextCase{{Bluetooth}, R"({"switched_off":["bluetooth"]})"},
                      TextCase{{Hypervisor, Notifications}, R"({"switched_off":["notifications","hypervisor"]})"},
                      TextCase{kAll,
                               R"({"switched_off":["notifications","clipboard_history","bluetooth","hypervisor"]})"}));

TEST(RecordText, SkipsNamesItDoesNotKnowAndRefusesWhatIsNoRecord) {
    EXPECT_EQ(parse_record(R"({"switched_off":["bluetooth","camera",7]})"), SwitchedOffSet{Bluetooth});
    for (const char* text : {"", "{", "[]", R"({"switched_off":"bluetooth"})", R"({"other":[]})", "null"})
        EXPECT_EQ(parse_record(text), std::nullopt) << text;
}

// A laptop at the exam start: Bluetooth on, a Hyper-V guest running,
// clipboard history and notifications on, and an application data folder.
class SwitchRestoreRecordTest : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        roaming_ = folder_ / "Roaming";
        record_ = roaming_ / "com.orlix.halvane" / std::string(kRestoreRecordFile);
        change_machine([&](json& m) {
            m["folders"]["roaming_app_data"] = roaming_.string();
            m["bluetooth"] = {{"radio", "On"}};
            m["hyperv"] = {{"module_available", true}, {"vms", {{{"name", "Win11 lab"}, {"state", "Running"}}}}};
            m["services"].push_back({{"name", "vmms"},
                                     {"display_name", "Hyper-V Virtual Machine Management"},
                                     {"path_name", "C:\\Windows\\system32\\vmms.exe"},
                                     {"state", "Running"}});
            m["registry"][std::string(kClipboardHistoryEnabled.key)][std::string(kClipboardHistoryEnabled.name)] = {
                {"type", "REG_DWORD"}, {"data", 1}};
        });
    }

    // What the record file holds: none when there is no file.
    std::optional<SwitchedOffSet> recorded() {
        std::ifstream in(record_);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        auto entries = parse_record(text.str());
        EXPECT_TRUE(entries.has_value()) << text.str();
        return entries;
    }

    void write_record(const std::string& text) {
        std::filesystem::create_directories(record_.parent_path());
        std::ofstream(record_) << text;
    }

    // Everything the exam switches off, as the exam start (and the wizard's
    // notifications step) switch it, each saved state kept in `saved_*`.
    void switch_everything_off() {
        ASSERT_TRUE(disable_notifications(platform()).ok());
        ASSERT_TRUE(disable_bluetooth(platform(), saved_bluetooth_).ok());
        disable_hypervisor(platform(), saved_hypervisor_);
        ASSERT_TRUE(disable_clipboard_history(platform()).ok());
    }

    json value(const RegistryDword& v) {
        const json m = machine();
        const auto key = m["registry"].find(std::string(v.key));
        if (key == m["registry"].end() || !key->contains(std::string(v.name))) return nullptr;
        return (*key)[std::string(v.name)]["data"];
    }
    std::string vmms_state() {
        const json m = machine();
        for (const auto& service : m["services"])
            if (service["name"] == "vmms") return service["state"];
        return "";
    }
    std::string radio() { return machine()["bluetooth"]["radio"]; }

    void expect_all_switched_off() {
        EXPECT_EQ(value(kToastsEnabled), 0);
        EXPECT_EQ(value(kClipboardHistoryEnabled), 0);
        EXPECT_EQ(value(kClipboardHistoryPolicy), 0);
        EXPECT_EQ(radio(), "Off");
        EXPECT_EQ(vmms_state(), "Stopped");
    }

    // What the next start does: the restores of what the record holds.
    void start_again() {
        const auto left = SWITCH_RESTORE_RECORD.hold_for_recovery(platform());
        if (left) restore_switches_left_off(platform(), *left);
    }

    std::filesystem::path roaming_;
    std::filesystem::path record_;
    SavedSwitchState saved_bluetooth_;
    SavedSwitchState saved_hypervisor_;
};

TEST_F(SwitchRestoreRecordTest, EachSwitchOffAddsItsEntryAndEachRestoreRemovesItsOwn) {
    ASSERT_TRUE(disable_notifications(platform()).ok());
    EXPECT_EQ(recorded(), SwitchedOffSet{Notifications});
    switch_everything_off();
    EXPECT_EQ(recorded(), kAll);
    expect_all_switched_off();

    // The end of the exam, in its order.
    ASSERT_TRUE(restore_notifications(platform()).ok());
    EXPECT_EQ(recorded(), (SwitchedOffSet{ClipboardHistory, Bluetooth, Hypervisor}));
    ASSERT_TRUE(restore_clipboard_history(platform()).ok());
    EXPECT_EQ(recorded(), (SwitchedOffSet{Bluetooth, Hypervisor}));
    ASSERT_TRUE(restore_bluetooth(platform(), saved_bluetooth_).ok());
    EXPECT_EQ(recorded(), SwitchedOffSet{Hypervisor});
    restore_hypervisor(platform(), saved_hypervisor_);
    EXPECT_EQ(recorded(), std::nullopt) << "the last restore removes the file";
    EXPECT_FALSE(std::filesystem::exists(record_.string() + ".tmp"));
}

TEST_F(SwitchRestoreRecordTest, AnEntryIsWrittenBeforeItsSwitchActs) {
    // Every switch fails in its tool, so only what came before it remains.
    set_fault("reg", {{"mode", "fail"}});
    (void)disable_notifications(platform());
    EXPECT_EQ(recorded(), SwitchedOffSet{Notifications});
    (void)disable_clipboard_history(platform());
    EXPECT_EQ(recorded(), (SwitchedOffSet{Notifications, ClipboardHistory}));

    set_fault("powershell", {{"mode", "fail"}, {"match", "SetStateAsync"}});
    EXPECT_FALSE(disable_bluetooth(platform(), saved_bluetooth_).ok());
    EXPECT_EQ(recorded(), (SwitchedOffSet{Notifications, ClipboardHistory, Bluetooth}));

    set_fault("powershell", {{"mode", "fail"}, {"match", "Stop-Service vmms"}});
    disable_hypervisor(platform(), saved_hypervisor_);
    EXPECT_EQ(recorded(), kAll);
}

TEST_F(SwitchRestoreRecordTest, NothingIsRecordedWhereTheRestoreWouldSwitchNothingOn) {
    change_machine([](json& m) {
        m["bluetooth"]["radio"] = "Off";
        m["hyperv"]["vms"][0]["state"] = "Off";
    });
    ASSERT_TRUE(disable_bluetooth(platform(), saved_bluetooth_).ok());
    disable_hypervisor(platform(), saved_hypervisor_);
    EXPECT_EQ(recorded(), std::nullopt);
}

TEST_F(SwitchRestoreRecordTest, TheNextStartRestoresWhatARunThatDiedLeftAndRemovesTheRecord) {
    switch_everything_off();
    expect_all_switched_off();
    // The process dies here: its saved states go with it, the record stays.

    start_again();

    EXPECT_EQ(value(kToastsEnabled), 1);
    EXPECT_EQ(value(kClipboardHistoryEnabled), 1);
    EXPECT_EQ(value(kClipboardHistoryPolicy), nullptr);
    EXPECT_EQ(radio(), "On");
    EXPECT_EQ(vmms_state(), "Running");
    EXPECT_EQ(recorded(), std::nullopt);
}

TEST_F(SwitchRestoreRecordTest, TheNextStartRestoresOnlyWhatTheRecordHolds) {
    switch_everything_off();
    write_record(record_text({Notifications, Hypervisor}));

    start_again();

    EXPECT_EQ(value(kToastsEnabled), 1);
    EXPECT_EQ(vmms_state(), "Running");
    EXPECT_EQ(value(kClipboardHistoryEnabled), 0);
    EXPECT_EQ(radio(), "Off");
    EXPECT_EQ(recorded(), std::nullopt);
}

TEST_F(SwitchRestoreRecordTest, AStartWithoutARecordRestoresNothing) {
    switch_everything_off();
    std::filesystem::remove(record_);
    const auto calls_before = calls().size();

    EXPECT_EQ(SWITCH_RESTORE_RECORD.hold_for_recovery(platform()), std::nullopt);
    EXPECT_EQ(calls().size(), calls_before);
    expect_all_switched_off();
}

TEST_F(SwitchRestoreRecordTest, AnUnreadableRecordIsRemovedAndRestoresNothing) {
    switch_everything_off();
    write_record("{\"switched_off\":[\"notifi");

    start_again();

    expect_all_switched_off();
    EXPECT_FALSE(std::filesystem::exists(record_));
}

TEST_F(SwitchRestoreRecordTest, ASwitchOffWaitsForTheStartUpRestores) {
    switch_everything_off();
    const auto left = SWITCH_RESTORE_RECORD.hold_for_recovery(platform());
    ASSERT_EQ(left, kAll);

    // The wizard silences notifications again while the restores still run.
    std::thread wizard([&] { ASSERT_TRUE(disable_notifications(platform()).ok()); });
    for (int i = 0; i < 1000 && SWITCH_RESTORE_RECORD.waiting_switch_offs() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(SWITCH_RESTORE_RECORD.waiting_switch_offs(), 1u);
    restore_switches_left_off(platform(), *left);
    wizard.join();

    // The restore did not undo the later switch-off, which is recorded.
    EXPECT_EQ(value(kToastsEnabled), 0);
    EXPECT_EQ(recorded(), SwitchedOffSet{Notifications});
}

TEST_F(SwitchRestoreRecordTest, WithoutAnApplicationDataFolderTheSwitchesStillAct) {
    change_machine([](json& m) { m["folders"]["roaming_app_data"] = "not an absolute path"; });
    switch_everything_off();
    expect_all_switched_off();
    EXPECT_EQ(restore_record_path(platform()), std::nullopt);
}

// Closing cannot be undone, so it runs in a process of its own; the exit
// status says which step went wrong.
TEST_F(SwitchRestoreRecordTest, ARestoreCutShortByClosingKeepsItsEntryForTheNextStart) {
    switch_everything_off();
    EXPECT_EXIT(
        {
            platform::end_running_children();
            const bool cut_short = !restore_notifications(platform()).ok();
            const bool kept = recorded() == kAll;
            ::_exit(cut_short && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orlix::checks
