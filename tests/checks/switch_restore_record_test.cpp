#include "checks/switch_restore_record.h"

#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "checks/hypervisor_controls.h"
#include "checks/hypervisor_guests.h"
#include "checks/system_switches_bluetooth.h"
#include "checks/system_switches_recovery.h"
#include "checks/system_switches_registry.h"
#include "checks/system_switches_scripts.h"
#include "checks/vm_scripts.h"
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
    RecordEntries entries;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.text; }

class RecordText : public ::testing::TestWithParam<TextCase> {};
TEST_P(RecordText, WritesTheEntriesInRestoreOrderWithTheirHoldersAndReadsThemBack) {
    EXPECT_EQ(record_text(GetParam().entries), GetParam().text);
    EXPECT_EQ(parse_record(GetParam().text), GetParam().entries);
}
INSTANTIATE_TEST_SUITE_P(
    Table, RecordText,
    ::testing::Values(
        TextCase{{}, R"({"switched_off":[],"held_by":{}})"},
        TextCase{{{Bluetooth, {1}}}, R"({"switched_off":["bluetooth"],"held_by":{"bluetooth":[1]}})"},
        TextCase{{{Hypervisor, {3, 1}}, {Notifications, {2}}},
                 R"({"switched_off":["notifications","hypervisor"],"held_by":{"notifications":[2],"hypervisor":[1,3]}})"},
        // Left for the recovery: listed, held by nobody.
        TextCase{{{ClipboardHistory, {}}, {Bluetooth, {1}}},
                 R"({"switched_off":["clipboard_history","bluetooth"],"held_by":{"bluetooth":[1]}})"},
        TextCase{{{Notifications, {1}}, {ClipboardHistory, {1}}, {Bluetooth, {1, 2}}, {Hypervisor, {2}}},
                 R"({"switched_off":["notifications","clipboard_history","bluetooth","hypervisor"],)"
                 R"("held_by":{"notifications":[1],"clipboard_history":[1],"bluetooth":[1,2],"hypervisor":[2]}})"}));

TEST(RecordText, ReadsARecordOfNamesOnlyAsEntriesNoClientHolds) {
    EXPECT_EQ(parse_record(R"({"switched_off":["notifications","hypervisor"]})"),
              (RecordEntries{{Notifications, {}}, {Hypervisor, {}}}));
}

TEST(RecordText, SkipsWhatItDoesNotKnowAndRefusesWhatIsNoRecord) {
    EXPECT_EQ(parse_record(R"({"switched_off":["bluetooth","camera",7],"held_by":{"bluetooth":[2,0,-1,"3",1.5],)"
                           R"("camera":[1],"hypervisor":[4]}})"),
              (RecordEntries{{Bluetooth, {2}}}));
    for (const char* text : {"", "{", "[]", R"({"switched_off":"bluetooth"})", R"({"other":[]})", "null",
                             R"({"switched_off":["bluetooth"],"held_by":[1]})"})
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

    void TearDown() override {
        SWITCH_RESTORE_RECORD.recover_with(nullptr);
        SimMachineTest::TearDown();
    }

    // What the record file holds: none when there is no file.
    std::optional<RecordEntries> recorded_entries() {
        std::ifstream in(record_);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        auto entries = parse_record(text.str());
        EXPECT_TRUE(entries.has_value()) << text.str();
        return entries;
    }

    // The settings the record lists: none when there is no file.
    std::optional<SwitchedOffSet> recorded() {
        const auto entries = recorded_entries();
        if (!entries) return std::nullopt;
        return settings_of(*entries);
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

    // This client's start: what it hands to the recovery is kept in
    // `handed_over_`, to be restored when the test says.
    void start() {
        SWITCH_RESTORE_RECORD.recover_with([this](SwitchedOffSet left) { handed_over_.push_back(std::move(left)); });
        SWITCH_RESTORE_RECORD.start(platform());
    }

    // What was handed to the recovery since the last call, one hand-over
    // after the other.
    std::vector<SwitchedOffSet> take_handed_over() { return std::exchange(handed_over_, {}); }

    // This client dies, and the next one starts and runs its recovery.
    void start_again() {
        SWITCH_RESTORE_RECORD.end_client();
        start();
        for (const auto& left : take_handed_over()) restore_switches_left_off(platform(), left);
    }

    std::filesystem::path roaming_;
    std::filesystem::path local_;
    std::filesystem::path record_;
    SavedSwitchState saved_bluetooth_;
    SavedSwitchState saved_hypervisor_;
    std::vector<SwitchedOffSet> handed_over_;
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
    // A record of names only, as the first records were.
    write_record(R"({"switched_off":["notifications","hypervisor"]})");

    start_again();

    EXPECT_EQ(value(kToastsEnabled), 1);
    EXPECT_EQ(vmms_state(), "Running");
    EXPECT_EQ(value(kClipboardHistoryEnabled), 0);
    EXPECT_EQ(radio(), "Off");
    EXPECT_EQ(recorded(), std::nullopt);
}

// No client has such a number: its holder is gone, and no lock file is made
// for it.
TEST_F(SwitchRestoreRecordTest, AHolderNumberNoClientCanHaveCountsAsGone) {
    switch_everything_off();
    const auto too_high = std::to_string(kMostClients + 1);
    write_record(R"({"switched_off":["bluetooth"],"held_by":{"bluetooth":[)" + too_high + "]}}");

    start_again();

    EXPECT_EQ(radio(), "On");
    EXPECT_EQ(recorded(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(client_lock_file(record_.parent_path(), kMostClients + 1)));
}

TEST_F(SwitchRestoreRecordTest, AStartWithoutARecordRestoresNothing) {
    switch_everything_off();
    std::filesystem::remove(record_);
    const auto calls_before = calls().size();

    start_again();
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

    start();
    EXPECT_TRUE(take_handed_over().empty());
    EXPECT_EQ(calls().size(), calls_before);
    switch_everything_off();
    expect_all_switched_off();
    EXPECT_TRUE(std::filesystem::is_symlink(record_)) << "the record was replaced";
}

TEST_F(SwitchRestoreRecordTest, ABlockingPoolSwitchOffWaitsForTheStartUpRestores) {
    switch_everything_off();
    SWITCH_RESTORE_RECORD.end_client();
    start();
    const auto handed = take_handed_over();
    ASSERT_EQ(handed, std::vector{kAll});
    const auto& left = handed.front();

    // The exam starts again while the restores still run; the radio switch
    // looks at the radio before it acts.
    std::thread exam_start([&] { ASSERT_TRUE(disable_bluetooth(platform(), saved_bluetooth_).ok()); });
    for (int i = 0; i < 1000 && SWITCH_RESTORE_RECORD.waiting_switch_offs() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(SWITCH_RESTORE_RECORD.waiting_switch_offs(), 1u);
    restore_switches_left_off(platform(), left);
    exam_start.join();

    // The restore did not undo the later switch-off, which is recorded.
    EXPECT_EQ(radio(), "Off");
    EXPECT_EQ(recorded(), SwitchedOffSet{Bluetooth});
}

// The UI thread's switch-offs run while the start-up restores are held up
// (a hanging radio script, say). They must not wait, and they win.
TEST_F(SwitchRestoreRecordTest, AUiThreadSwitchOffDoesNotWaitAndSupersedesTheStartUpRestore) {
    switch_everything_off();
    SWITCH_RESTORE_RECORD.end_client();
    start();
    const auto handed = take_handed_over();
    ASSERT_EQ(handed, std::vector{kAll});
    const auto& left = handed.front();

    auto wizard = std::async(std::launch::async, [&] {
        return disable_notifications(platform()).ok() && disable_clipboard_history(platform()).ok();
    });
    const bool returned = wizard.wait_for(60s) == std::future_status::ready;
    restore_switches_left_off(platform(), left);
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
    SWITCH_RESTORE_RECORD.end_client();
    start();
    const auto handed = take_handed_over();
    ASSERT_EQ(handed, std::vector{SwitchedOffSet{Notifications}});
    const auto& left = handed.front();
    // The restore's reg.exe ("/d 1") does not return until it is ended.
    set_fault("reg", {{"mode", "hang"}, {"match", "1"}});
    std::thread recovery([&] { restore_switches_left_off(platform(), left); });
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

// Another client on the machine, beside this one (the process's record,
// switched through the real switches): its record of its own, and the tools
// as its exam would run them.
class OtherClient {
public:
    OtherClient(Platform& platform, std::function<bool(SwitchedOff)> is_on)
        : platform_(platform), is_on_(std::move(is_on)) {}

    void start() { record_.start(platform_); }

    // Its exam start: each setting is looked at, noted, then switched off.
    void switch_everything_off() {
        for (const auto entry : kRestoreOrder) {
            const bool on = is_on_(entry);
            if (record_.note(platform_, entry, on)) give_back_.insert(entry);
            if (on) switch_setting(entry, false);
        }
    }

    // Its end of the exam, as restore_unless_held runs it.
    void end_exam() {
        for (const auto entry : std::exchange(give_back_, {})) {
            if (!record_.leave(platform_, entry)) continue;
            switch_setting(entry, true);
            if (record_.clear(platform_, entry)) switch_setting(entry, false);
        }
    }

    SwitchRestoreRecord& record() { return record_; }

private:
    void switch_setting(SwitchedOff entry, bool on) {
        const auto deadline = platform::kBlockingPoolDeadline;
        switch (entry) {
        case Notifications:
            ASSERT_TRUE(write_registry_dword(platform_, kToastsEnabled, on ? "1" : "0", deadline).ok());
            break;
        case ClipboardHistory:
            if (on) {
                ASSERT_TRUE(write_registry_dword(platform_, kClipboardHistoryEnabled, "1", deadline).ok());
                ASSERT_TRUE(delete_registry_value(platform_, kClipboardHistoryPolicy, deadline).ok());
            } else {
                ASSERT_TRUE(write_clipboard_history_off_tolerating_refusals(platform_, deadline).ok());
            }
            break;
        case Bluetooth: ASSERT_TRUE(set_bluetooth_radio(platform_, on).ok()); break;
        case Hypervisor:
            if (on)
                ASSERT_TRUE(start_hyperv_service(platform_).ok());
            else
                stop_hyperv_service(platform_);
            break;
        }
    }

    Platform& platform_;
    std::function<bool(SwitchedOff)> is_on_;
    SwitchRestoreRecord record_;
    SwitchedOffSet give_back_;
};

class SharedRecordTest : public SwitchRestoreRecordTest {
protected:
    void SetUp() override {
        SwitchRestoreRecordTest::SetUp();
        // As on the blocking pool: a switch-off may wait for the recovery
        // its own change of the record started.
        SWITCH_RESTORE_RECORD.recover_with([this](SwitchedOffSet left) {
            std::lock_guard lock(recoveries_mutex_);
            recoveries_.emplace_back([this, left] { restore_switches_left_off(platform(), left); });
        });
    }
    void TearDown() override {
        join_recoveries();
        other_.reset();
        SwitchRestoreRecordTest::TearDown();
    }

    void join_recoveries() {
        for (;;) {
            std::vector<std::thread> running;
            {
                std::lock_guard lock(recoveries_mutex_);
                running.swap(recoveries_);
            }
            if (running.empty()) return;
            for (auto& recovery : running) recovery.join();
        }
    }

    std::unique_ptr<OtherClient> new_other_client() {
        return std::make_unique<OtherClient>(platform(), [this](SwitchedOff entry) { return !is_off(entry); });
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

    // The settings the record lists with a holder whose lock is held.
    SwitchedOffSet held_by_living_clients() {
        SwitchedOffSet held;
        for (const auto& [entry, holders] : recorded_entries().value_or(RecordEntries{}))
            for (const auto holder : holders)
                if (client_alive(record_.parent_path(), holder)) held.insert(entry);
        return held;
    }

    // The settings some client switched on since the tools' call `from`.
    SwitchedOffSet switched_on_since(std::size_t from) {
        const auto log = calls();
        SwitchedOffSet on;
        for (std::size_t i = from; i < log.size(); ++i) {
            const auto& args = log[i]["args"];
            if (log[i]["tool"] == "reg" && args.size() > 7 && args[0] == "add" && args[7] == "1") {
                if (args[3] == std::string(kToastsEnabled.name)) on.insert(Notifications);
                if (args[3] == std::string(kClipboardHistoryEnabled.name)) on.insert(ClipboardHistory);
            }
            if (log[i]["tool"] == "powershell" && !args.empty()) {
                const std::string script = args.back();
                if (script.find(radio_switch_script(true)) != std::string::npos) on.insert(Bluetooth);
                if (script.find(kStartHyperVServiceScript) != std::string::npos) on.insert(Hypervisor);
            }
        }
        return on;
    }

    SwitchedOffSet switched_off() {
        SwitchedOffSet off;
        for (const auto entry : kAll)
            if (is_off(entry)) off.insert(entry);
        return off;
    }

    std::unique_ptr<OtherClient> other_;
    std::mutex recoveries_mutex_;
    std::vector<std::thread> recoveries_;
};

// A client that joins an entry while its last holder switches the setting on
// gets it switched off again, and the entry is the joiner's.
TEST_F(SharedRecordTest, AClientThatJoinsWhileTheLastHolderSwitchesOnGetsItOffAgain) {
    ASSERT_TRUE(disable_notifications(platform()).ok());
    other_ = new_other_client();
    bool switched_off_again = false;

    const auto restored = restore_unless_held(
        platform(), Notifications,
        [&]() -> Status {
            const auto on = write_registry_dword(platform(), kToastsEnabled, "1", platform::kBlockingPoolDeadline);
            EXPECT_TRUE(other_->record().note(platform(), Notifications)) << "the other client's exam starts";
            return on;
        },
        [&] { switched_off_again = true; });

    EXPECT_TRUE(restored.ok());
    EXPECT_TRUE(switched_off_again);
    EXPECT_EQ(held_by_living_clients(), SwitchedOffSet{Notifications});
    EXPECT_EQ(recorded_entries()->at(Notifications).size(), 1u) << "this client has left it";
}

// How the clients on one machine come and go. After every step, no setting a
// living client holds off is on; after the last client's end and the next
// start, everything is on again.
enum class Step {
    OtherStarts,
    OtherSwitchesEverythingOff,
    OtherEndsItsExam,
    OtherDies,
    ThisSwitchesNotificationsOff,  // the wizard's step
    ThisStartsItsExam,
    ThisEndsItsExam,
    ThisDiesAndTheNextStarts,
};

struct SharedCase {
    std::string name;
    std::vector<Step> steps;
    SwitchedOffSet switched_on;  // by any client, during the steps
    SwitchedOffSet off_then;
    SwitchedOffSet held_then;  // by a living client
};

void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.name; }

class SharedRecord : public SharedRecordTest, public ::testing::WithParamInterface<SharedCase> {
protected:
    void run(Step step) {
        switch (step) {
        case Step::OtherStarts:
            other_ = new_other_client();
            other_->start();
            break;
        case Step::OtherSwitchesEverythingOff:
            other_ = new_other_client();
            other_->switch_everything_off();
            break;
        case Step::OtherEndsItsExam: other_->end_exam(); break;
        case Step::OtherDies: other_.reset(); break;
        case Step::ThisSwitchesNotificationsOff: ASSERT_TRUE(disable_notifications(platform()).ok()); break;
        case Step::ThisStartsItsExam:
            ASSERT_TRUE(disable_bluetooth(platform(), saved_bluetooth_).ok());
            disable_hypervisor(platform(), saved_hypervisor_);
            ASSERT_TRUE(disable_clipboard_history(platform()).ok());
            break;
        case Step::ThisEndsItsExam:
            ASSERT_TRUE(restore_notifications(platform()).ok());
            ASSERT_TRUE(restore_clipboard_history(platform()).ok());
            ASSERT_TRUE(restore_bluetooth(platform(), saved_bluetooth_).ok());
            ASSERT_TRUE(restore_hypervisor(platform(), saved_hypervisor_).ok());
            break;
        case Step::ThisDiesAndTheNextStarts:
            SWITCH_RESTORE_RECORD.end_client();
            SWITCH_RESTORE_RECORD.start(platform());
            break;
        }
        join_recoveries();
    }
};

TEST_P(SharedRecord, NoSettingComesOnWhileALivingClientHoldsItOff) {
    const auto& c = GetParam();
    SWITCH_RESTORE_RECORD.start(platform());
    const auto calls_before = calls().size();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        run(c.steps[i]);
        if (HasFatalFailure()) return;
        const auto held = held_by_living_clients();
        for (const auto entry : held) EXPECT_TRUE(is_off(entry)) << entry_name(entry) << " on after step " << i;
    }
    EXPECT_EQ(switched_on_since(calls_before), c.switched_on);
    EXPECT_EQ(switched_off(), c.off_then);
    EXPECT_EQ(held_by_living_clients(), c.held_then);

    // Every client ends: the last one's end, or the next start, gives
    // everything back.
    if (other_) other_->end_exam();
    other_.reset();
    run(Step::ThisEndsItsExam);
    run(Step::ThisDiesAndTheNextStarts);
    EXPECT_EQ(switched_off(), SwitchedOffSet{});
    EXPECT_EQ(recorded(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharedRecord,
    ::testing::Values(
        SharedCase{"TheOtherEndsFirst",
                   {Step::OtherSwitchesEverythingOff, Step::ThisSwitchesNotificationsOff, Step::ThisStartsItsExam,
                    Step::OtherEndsItsExam},
                   {},
                   kAll,
                   kAll},
        SharedCase{"ThisEndsFirst",
                   {Step::OtherSwitchesEverythingOff, Step::ThisSwitchesNotificationsOff, Step::ThisStartsItsExam,
                    Step::ThisEndsItsExam},
                   {},
                   kAll,
                   kAll},
        SharedCase{"TheOtherDiesDuringThisExam",
                   {Step::OtherSwitchesEverythingOff, Step::ThisSwitchesNotificationsOff, Step::ThisStartsItsExam,
                    Step::OtherDies},
                   {},
                   kAll,
                   kAll},
        // Its Bluetooth and Hyper-V found off, this client still gives them
        // back; what nobody held when it changed the record was recovered,
        // then switched off by its exam.
        SharedCase{"TheOtherDiesBeforeThisExam",
                   {Step::OtherSwitchesEverythingOff, Step::ThisSwitchesNotificationsOff, Step::OtherDies,
                    Step::ThisStartsItsExam},
                   {ClipboardHistory, Hypervisor},
                   kAll,
                   kAll},
        SharedCase{"AChangeRecoversWhatADeadClientLeft",
                   {Step::OtherSwitchesEverythingOff, Step::OtherDies, Step::ThisSwitchesNotificationsOff},
                   {ClipboardHistory, Bluetooth, Hypervisor},
                   {Notifications},
                   {Notifications}},
        SharedCase{"ASecondStartLeavesALivingClientsEntries",
                   {Step::OtherSwitchesEverythingOff, Step::ThisDiesAndTheNextStarts},
                   {},
                   kAll,
                   kAll},
        SharedCase{"AnIdleClientKeepsNoEntryFromTheNextStart",
                   {Step::OtherStarts, Step::ThisSwitchesNotificationsOff, Step::ThisStartsItsExam,
                    Step::ThisDiesAndTheNextStarts},
                   kAll,
                   {},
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
