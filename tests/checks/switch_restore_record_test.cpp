#include "checks/switch_restore_record.h"

#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "checks/hypervisor_controls.h"
#include "checks/hypervisor_guests.h"
#include "checks/system_switches_bluetooth.h"
#include "checks/system_switches_recovery.h"
#include "checks/system_switches_registry.h"
#include "platform/file_lock.h"
#include "sim_machine_fixture.h"

namespace orlix::checks {

void PrintTo(SwitchedOff entry, std::ostream* out) { *out << entry_name(entry); }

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
// clipboard history and notifications on, and application data folders.
class SwitchRestoreRecordTest : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        roaming_ = folder_ / "Roaming";
        local_ = folder_ / "Local";
        record_ = local_ / "com.orlix.halvane" / std::string(kRestoreRecordFile);
        change_machine([&](json& m) {
            m["folders"]["roaming_app_data"] = roaming_.string();
            m["folders"]["local_app_data"] = local_.string();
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

    std::string file_text(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The reg.exe calls that wrote `data` to the value.
    std::size_t writes_of(const RegistryDword& v, const std::string& data) {
        std::size_t count = 0;
        for (const auto& call : calls())
            if (call["tool"] == "reg" && call["args"].size() > 7 && call["args"][0] == "add" &&
                call["args"][3] == std::string(v.name) && call["args"][7] == data)
                ++count;
        return count;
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
    std::filesystem::path local_;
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

TEST_F(SwitchRestoreRecordTest, AnUnreadableRecordIsKeptAsideAndRestoresNothing) {
    switch_everything_off();
    const std::string torn = "{\"switched_off\":[\"notifi";
    write_record(torn);

    start_again();

    expect_all_switched_off();
    EXPECT_EQ(file_text(record_.parent_path() / std::string(kUnreadableRecordFile)), torn);
    // The record starts afresh.
    ASSERT_TRUE(disable_notifications(platform()).ok());
    EXPECT_EQ(recorded(), SwitchedOffSet{Notifications});
}

TEST_F(SwitchRestoreRecordTest, ARecordThatCannotBeOpenedIsAnErrorNotAMissingRecord) {
    // A record the system will not open (here a link to itself; on Windows
    // typically one another program holds open without sharing): its
    // entries are unknown, so it is neither replaced nor restored from.
    std::filesystem::create_directories(record_.parent_path());
    std::filesystem::create_symlink(record_.filename(), record_);
    const auto calls_before = calls().size();

    EXPECT_EQ(SWITCH_RESTORE_RECORD.hold_for_recovery(platform()), std::nullopt);
    EXPECT_EQ(calls().size(), calls_before);
    switch_everything_off();
    expect_all_switched_off();
    EXPECT_TRUE(std::filesystem::is_symlink(record_)) << "the record was replaced";
}

TEST_F(SwitchRestoreRecordTest, ABlockingPoolSwitchOffWaitsForTheStartUpRestores) {
    switch_everything_off();
    const auto left = SWITCH_RESTORE_RECORD.hold_for_recovery(platform());
    ASSERT_EQ(left, kAll);

    // The exam starts again while the restores still run; the radio switch
    // looks at the radio before it acts.
    std::thread exam_start([&] { ASSERT_TRUE(disable_bluetooth(platform(), saved_bluetooth_).ok()); });
    for (int i = 0; i < 1000 && SWITCH_RESTORE_RECORD.waiting_switch_offs() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(SWITCH_RESTORE_RECORD.waiting_switch_offs(), 1u);
    restore_switches_left_off(platform(), *left);
    exam_start.join();

    // The restore did not undo the later switch-off, which is recorded.
    EXPECT_EQ(radio(), "Off");
    EXPECT_EQ(recorded(), SwitchedOffSet{Bluetooth});
}

// The UI thread's switch-offs run while the start-up restores are held up
// (a hanging radio script, say). They must not wait, and they win.
TEST_F(SwitchRestoreRecordTest, AUiThreadSwitchOffDoesNotWaitAndSupersedesTheStartUpRestore) {
    switch_everything_off();
    const auto left = SWITCH_RESTORE_RECORD.hold_for_recovery(platform());
    ASSERT_EQ(left, kAll);

    auto wizard = std::async(std::launch::async, [&] {
        return disable_notifications(platform()).ok() && disable_clipboard_history(platform()).ok();
    });
    const bool returned = wizard.wait_for(60s) == std::future_status::ready;
    restore_switches_left_off(platform(), *left);
    ASSERT_TRUE(returned) << "the switch-offs waited for the start-up restores";
    EXPECT_TRUE(wizard.get());

    EXPECT_EQ(value(kToastsEnabled), 0);
    EXPECT_EQ(value(kClipboardHistoryEnabled), 0);
    EXPECT_EQ(radio(), "On");
    EXPECT_EQ(vmms_state(), "Running");
    EXPECT_EQ(recorded(), (SwitchedOffSet{Notifications, ClipboardHistory}));
    // Their restores were skipped, not undone afterwards.
    EXPECT_EQ(writes_of(kToastsEnabled, "1"), 0u);
    EXPECT_EQ(writes_of(kClipboardHistoryEnabled, "1"), 0u);
}

TEST_F(SwitchRestoreRecordTest, AUiThreadSwitchOffDuringItsRestoreStillHoldsAfterIt) {
    ASSERT_TRUE(disable_notifications(platform()).ok());
    const auto left = SWITCH_RESTORE_RECORD.hold_for_recovery(platform());
    ASSERT_EQ(left, SwitchedOffSet{Notifications});
    // The restore's reg.exe ("/d 1") does not return until it is ended.
    set_fault("reg", {{"mode", "hang"}, {"match", "1"}});
    std::thread recovery([&] { restore_switches_left_off(platform(), *left); });
    const auto hung = [&]() -> std::optional<int> {
        for (const auto& call : calls())
            if (call["tool"] == "reg" && call["args"].size() > 7 && call["args"][7] == "1") return call["pid"].get<int>();
        return std::nullopt;
    };
    for (int i = 0; i < 6000 && !hung(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(hung().has_value()) << "the restore did not start";

    auto wizard = std::async(std::launch::async, [&] { return disable_notifications(platform()).ok(); });
    const bool returned = wizard.wait_for(60s) == std::future_status::ready;
    // The restore's write lands after the switch-off's, then its reg.exe ends.
    change_machine([](json& m) {
        m["registry"][std::string(kToastsEnabled.key)][std::string(kToastsEnabled.name)] = {{"type", "REG_DWORD"},
                                                                                              {"data", 1}};
        m["faults"].erase("reg");
    });
    ::kill(*hung(), SIGKILL);
    recovery.join();
    ASSERT_TRUE(returned) << "the switch-off waited for the start-up restore";
    EXPECT_TRUE(wizard.get());

    EXPECT_EQ(value(kToastsEnabled), 0);
    EXPECT_EQ(recorded(), SwitchedOffSet{Notifications});
}

TEST_F(SwitchRestoreRecordTest, AFailedRestoreKeepsItsEntry) {
    switch_everything_off();
    set_fault("reg", {{"mode", "fail"}, {"stderr", "ERROR: Access is denied."}});
    EXPECT_FALSE(restore_notifications(platform()).ok());
    EXPECT_FALSE(restore_clipboard_history(platform()).ok());
    set_fault("powershell", {{"mode", "fail"}, {"match", "SetStateAsync"}});
    EXPECT_FALSE(restore_bluetooth(platform(), saved_bluetooth_).ok());
    // Start-Service's error is silenced, but PowerShell's exit status tells.
    change_machine([](json& m) {
        for (auto& service : m["services"])
            if (service["name"] == "vmms") service["protected"] = true;
    });
    restore_hypervisor(platform(), saved_hypervisor_);

    expect_all_switched_off();
    EXPECT_EQ(recorded(), kAll);
}

TEST_F(SwitchRestoreRecordTest, TheStartUpRestoresKeepWhatTheyCouldNotRestoreForTheNextStart) {
    switch_everything_off();
    set_fault("reg", {{"mode", "fail"}, {"stderr", "ERROR: Access is denied."}});

    start_again();

    EXPECT_EQ(value(kToastsEnabled), 0);
    EXPECT_EQ(value(kClipboardHistoryEnabled), 0);
    EXPECT_EQ(radio(), "On");
    EXPECT_EQ(vmms_state(), "Running");
    EXPECT_EQ(recorded(), (SwitchedOffSet{Notifications, ClipboardHistory}));

    change_machine([](json& m) { m["faults"].erase("reg"); });
    start_again();

    EXPECT_EQ(value(kToastsEnabled), 1);
    EXPECT_EQ(value(kClipboardHistoryEnabled), 1);
    EXPECT_EQ(recorded(), std::nullopt);
}

// The record describes this machine: a roaming profile must not carry it to
// another one.
TEST_F(SwitchRestoreRecordTest, TheRecordLivesInTheLocalApplicationDataFolder) {
    ASSERT_TRUE(disable_notifications(platform()).ok());
    EXPECT_EQ(restore_record_path(platform()), record_);
    EXPECT_EQ(recorded(), SwitchedOffSet{Notifications});
    EXPECT_FALSE(std::filesystem::exists(roaming_ / "com.orlix.halvane" / std::string(kRestoreRecordFile)));
}

// Another client holds the lock beside the record: it owns the record, and
// this one neither restores from it nor changes it, while its own switches
// act.
TEST_F(SwitchRestoreRecordTest, AClientWhoseLockAnotherHoldsLeavesTheRecordAlone) {
    std::filesystem::create_directories(record_.parent_path());
    const auto other = platform::try_lock_file(record_.parent_path() / "switched-off.lock");
    ASSERT_TRUE(other.ok() && *other) << "the other client's lock";
    switch_everything_off();
    const std::string others_record = record_text(kAll);
    write_record(others_record);
    const auto calls_before = calls().size();

    const auto left = SWITCH_RESTORE_RECORD.hold_for_recovery(platform());
    if (left) restore_switches_left_off(platform(), *left);  // so that the switch-offs below cannot hang
    EXPECT_EQ(left, std::nullopt);
    EXPECT_EQ(calls().size(), calls_before) << "nothing was restored";
    expect_all_switched_off();
    ASSERT_TRUE(disable_notifications(platform()).ok());
    ASSERT_TRUE(restore_notifications(platform()).ok());
    EXPECT_EQ(value(kToastsEnabled), 1);
    EXPECT_EQ(file_text(record_), others_record);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(record_.parent_path()), {}), 2)
        << "only the record and its lock";
}

// What this client does while another holds the record's lock, and once
// that client has gone.
enum class Step { NotificationsOff, ClipboardHistoryOff, BluetoothOff, EverythingOff, NotificationsOn, BluetoothOn };

struct TakeOverCase {
    std::string name;
    SwitchedOffSet left_by_other;  // what the other client switched off and recorded
    std::vector<Step> while_other_holds;
    std::vector<Step> once_other_gone;
    SwitchedOffSet recorded_then;
    SwitchedOffSet handed_to_recovery;
    SwitchedOffSet off_after_recovery;  // what this client itself still has off
};

void PrintTo(const TakeOverCase& c, std::ostream* out) { *out << c.name; }

class TakeOver : public SwitchRestoreRecordTest, public ::testing::WithParamInterface<TakeOverCase> {
protected:
    void SetUp() override {
        SwitchRestoreRecordTest::SetUp();
        SWITCH_RESTORE_RECORD.recover_with([this](SwitchedOffSet left) { handed_over_.push_back(std::move(left)); });
    }
    void TearDown() override {
        SWITCH_RESTORE_RECORD.recover_with(nullptr);
        SwitchRestoreRecordTest::TearDown();
    }

    // The other client's exam: its tools switched these off and its record
    // holds them; this client's record knows nothing of it.
    void switch_off_as_the_other_client(const SwitchedOffSet& entries) {
        const auto deadline = platform::kBlockingPoolDeadline;
        if (entries.contains(Notifications)) {
            ASSERT_TRUE(write_registry_dword(platform(), kToastsEnabled, "0", deadline).ok());
        }
        if (entries.contains(ClipboardHistory)) {
            ASSERT_TRUE(write_clipboard_history_off_tolerating_refusals(platform(), deadline).ok());
        }
        if (entries.contains(Bluetooth)) {
            ASSERT_TRUE(set_bluetooth_radio(platform(), false).ok());
        }
        if (entries.contains(Hypervisor)) stop_hyperv_service(platform());
        if (!entries.empty()) write_record(record_text(entries));
    }

    void run(Step step) {
        switch (step) {
        case Step::NotificationsOff: ASSERT_TRUE(disable_notifications(platform()).ok()); break;
        case Step::ClipboardHistoryOff: ASSERT_TRUE(disable_clipboard_history(platform()).ok()); break;
        case Step::BluetoothOff: ASSERT_TRUE(disable_bluetooth(platform(), saved_bluetooth_).ok()); break;
        case Step::EverythingOff: switch_everything_off(); break;
        case Step::NotificationsOn: ASSERT_TRUE(restore_notifications(platform()).ok()); break;
        case Step::BluetoothOn: ASSERT_TRUE(restore_bluetooth(platform(), saved_bluetooth_).ok()); break;
        }
    }

    bool is_off(SwitchedOff entry) {
        switch (entry) {
        case Notifications: return value(kToastsEnabled) == 0;
        case ClipboardHistory: return value(kClipboardHistoryEnabled) == 0;
        case Bluetooth: return radio() == "Off";
        case Hypervisor: return vmms_state() == "Stopped";
        }
        return false;
    }

    std::vector<SwitchedOffSet> handed_over_;
};

TEST_P(TakeOver, AClientThatFoundTheLockTakenTakesItOnceFreeAndRecoversWhatTheOtherLeft) {
    const auto& c = GetParam();
    std::filesystem::create_directories(record_.parent_path());
    auto other = platform::try_lock_file(record_.parent_path() / std::string(kRestoreRecordLockFile));
    ASSERT_TRUE(other.ok() && *other) << "the other client's lock";
    switch_off_as_the_other_client(c.left_by_other);
    // This client starts while the other runs.
    ASSERT_EQ(SWITCH_RESTORE_RECORD.hold_for_recovery(platform()), std::nullopt);
    for (const auto step : c.while_other_holds) run(step);
    EXPECT_EQ(recorded(), c.left_by_other.empty() ? std::nullopt : std::optional(c.left_by_other))
        << "the record was changed while the other client held it";

    other->reset();  // the other client is gone
    for (const auto step : c.once_other_gone) run(step);

    EXPECT_EQ(recorded(), c.recorded_then.empty() ? std::nullopt : std::optional(c.recorded_then));
    const std::vector<SwitchedOffSet> handed =
        c.handed_to_recovery.empty() ? std::vector<SwitchedOffSet>{} : std::vector{c.handed_to_recovery};
    ASSERT_EQ(handed_over_, handed);
    for (const auto& left : handed_over_) restore_switches_left_off(platform(), left);
    for (const auto entry : kAll) EXPECT_EQ(is_off(entry), c.off_after_recovery.contains(entry)) << entry_name(entry);
    EXPECT_EQ(recorded(), c.off_after_recovery.empty() ? std::nullopt : std::optional(c.off_after_recovery));

    // This client dies too: the next start switches back on what it left.
    start_again();
    for (const auto entry : kAll) EXPECT_FALSE(is_off(entry)) << entry_name(entry);
    EXPECT_EQ(recorded(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakeOver,
    ::testing::Values(
        TakeOverCase{"AnIdleOtherClient", {}, {}, {Step::EverythingOff}, kAll, {}, kAll},
        TakeOverCase{"SwitchOffsMadeWhileTheOtherHeldTheLock",
                     {},
                     {Step::NotificationsOff, Step::ClipboardHistoryOff},
                     {Step::BluetoothOff},
                     {Notifications, ClipboardHistory, Bluetooth},
                     {},
                     {Notifications, ClipboardHistory, Bluetooth}},
        TakeOverCase{"ASwitchOffTakesOverTheOthersLeftovers",
                     kAll,
                     {},
                     {Step::NotificationsOff},
                     kAll,
                     {ClipboardHistory, Bluetooth, Hypervisor},
                     {Notifications}},
        TakeOverCase{"ARestoreTakesOverTheOthersLeftovers",
                     kAll,
                     {Step::NotificationsOff},
                     {Step::NotificationsOn},
                     {ClipboardHistory, Bluetooth, Hypervisor},
                     {ClipboardHistory, Bluetooth, Hypervisor},
                     {}},
        TakeOverCase{"ARestoreThatSwitchedNothingOnLeavesTheOthersEntryToTheRecovery",
                     {Bluetooth},
                     {Step::BluetoothOff},
                     {Step::BluetoothOn},
                     {Bluetooth},
                     {Bluetooth},
                     {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SwitchRestoreRecordTest, WithoutAnApplicationDataFolderTheSwitchesStillAct) {
    change_machine([](json& m) { m["folders"]["local_app_data"] = "not an absolute path"; });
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
