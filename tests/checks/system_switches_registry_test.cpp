/*
 * Tests the registry switches for clipboard history and notifications, and the clearing of
 * clipboard history, against a simulated machine. A table first pins how reg_query_dword reads the
 * value out of reg query output. Fixture tests then check which values the switches write through
 * reg, in what order, and how each reg failure becomes the switch's error. RegistrySwitchesTest
 * reads and writes simulated registry values by a RegistryDword's key and name and lists the
 * arguments of each reg call. ClipboardHistoryTest adds history items and files, so clearing and
 * enforce_clipboard_history_off can be seen in the machine state.
 */
#include "checks/system_switches_registry.h"

#include <cstdlib>

#include "checks/system_switches_clipboard.h"
#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::SimMachineTest;

// Raw reg query output paired with the value expected from it, or nullopt when none can be read.
struct DwordCase {
    std::string output;
    std::optional<std::uint32_t> value;
};

void PrintTo(const DwordCase& c, std::ostream* out) { *out << json(c.output).dump(); }

// Builds output shaped like a reg query of one DWORD value, with the piece under test as its last
// field.
std::string value_line(const std::string& last_piece) {
    return "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Clipboard\r\n    EnableClipboardHistory    REG_DWORD    " +
           last_piece + "\r\n\r\n";
}

class RegQueryDword : public ::testing::TestWithParam<DwordCase> {};
TEST_P(RegQueryDword, ReadsTheLastPieceOfTheFirstDwordLine) {
    EXPECT_EQ(reg_query_dword(GetParam().output), GetParam().value);
}
// The last piece is read as hex with or without a lowercase 0x, so "1F" gives 31 and "0x000000001"
// gives 1. "0x100000000" is over 32 bits and gives nothing, as do "0X1", "0x0x1", a bare "0x",
// "-1" and "+", while "0x+1f" reads 31. Only a line whose type is exactly REG_DWORD counts, and of
// two such lines the first wins. Non-breaking spaces separate fields like spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, RegQueryDword,
    ::testing::Values(DwordCase{value_line("0x1"), 1u}, DwordCase{value_line("0x0"), 0u},
                      DwordCase{value_line("0x"), std::nullopt}, DwordCase{value_line("0x0x1"), std::nullopt},
                      DwordCase{value_line("1F"), 31u}, DwordCase{value_line("0xffffffff"), 0xFFFFFFFFu},
                      DwordCase{value_line("0x000000001"), 1u}, DwordCase{value_line("0x100000000"), std::nullopt},
                      DwordCase{value_line("0x+1f"), 31u}, DwordCase{value_line("+"), std::nullopt},
                      DwordCase{value_line("-1"), std::nullopt}, DwordCase{value_line("0X1"), std::nullopt},
                      DwordCase{value_line("0"), 0u}, DwordCase{value_line("x"), std::nullopt},
                      DwordCase{"    EnableClipboardHistory    REG_SZ    1\r\n", std::nullopt},
                      DwordCase{"    A    REG_DWORD    0x2\r\n    B    REG_DWORD    0x3\r\n", 2u},
                      DwordCase{"    A    reg_dword    0x2\r\n", std::nullopt},
                      DwordCase{"    A    REG_DWORD\u00a0\u00a00x7", 7u}, DwordCase{"", std::nullopt}));

class RegistrySwitchesTest : public SimMachineTest {
protected:
    // A value missing from the machine reads as null, which the restore test relies on to see a
    // deleted policy.
    json value(const RegistryDword& v) { return machine()["registry"][std::string(v.key)][std::string(v.name)]; }
    // Stores the value as reg would hold it, a type and its data, with REG_DWORD unless another
    // type is given.
    void set_value(const RegistryDword& v, json data, const std::string& type = "REG_DWORD") {
        change_machine([&](json& m) {
            m["registry"][std::string(v.key)][std::string(v.name)] = {{"type", type}, {"data", std::move(data)}};
        });
    }
    // Keeps the arguments of each reg call in call order, so tests can compare exact commands and
    // count queries.
    std::vector<json> reg_calls() {
        std::vector<json> args;
        for (const auto& call : calls()) {
            if (call["tool"] == "reg") args.push_back(call["args"]);
        }
        return args;
    }
};

// An absent value, a nonzero reg exit and a reg that cannot start all read as no value.
TEST_F(RegistrySwitchesTest, ReadsTheValueOrNothing) {
    EXPECT_EQ(read_registry_dword(platform(), kClipboardHistoryEnabled, 5s), std::nullopt);
    set_value(kClipboardHistoryEnabled, 1);
    EXPECT_EQ(read_registry_dword(platform(), kClipboardHistoryEnabled, 5s), 1u);
    set_fault("reg", {{"mode", "exit_code"}, {"exit_code", 1}});
    EXPECT_EQ(read_registry_dword(platform(), kClipboardHistoryEnabled, 5s), std::nullopt);
    set_fault("reg", "missing");
    EXPECT_EQ(read_registry_dword(platform(), kClipboardHistoryEnabled, 5s), std::nullopt);
}

// The user value is written before the policy, each with /f so that an existing value is
// overwritten without a prompt.
TEST_F(RegistrySwitchesTest, DisablingClipboardHistoryWritesTheUserValueThenThePolicy) {
    ASSERT_TRUE(disable_clipboard_history(platform()).ok());
    EXPECT_EQ(value(kClipboardHistoryEnabled), (json{{"type", "REG_DWORD"}, {"data", 0}}));
    EXPECT_EQ(value(kClipboardHistoryPolicy), (json{{"type", "REG_DWORD"}, {"data", 0}}));
    EXPECT_EQ(reg_calls(), (std::vector<json>{
                               {"add", "HKCU\\Software\\Microsoft\\Clipboard", "/v", "EnableClipboardHistory", "/t",
                                "REG_DWORD", "/d", "0", "/f"},
                               {"add", "HKCU\\Software\\Policies\\Microsoft\\Windows\\System", "/v",
                                "AllowClipboardHistory", "/t", "REG_DWORD", "/d", "0", "/f"},
                           }));
}

// Restore sets the user value to 1 rather than to what it was before, and deletes the policy
// value.
TEST_F(RegistrySwitchesTest, RestoringClipboardHistorySwitchesItOnAndDropsThePolicy) {
    ASSERT_TRUE(disable_clipboard_history(platform()).ok());
    ASSERT_TRUE(restore_clipboard_history(platform()).ok());
    EXPECT_EQ(value(kClipboardHistoryEnabled)["data"], 1);
    EXPECT_TRUE(value(kClipboardHistoryPolicy).is_null());
    // No policy value left to delete: reg.exe fails, the switch does not.
    EXPECT_TRUE(restore_clipboard_history(platform()).ok());
}

// A label for the printed test name, the fault given to reg, and the error every switch must
// answer.
struct FailedRegCase {
    const char* what;
    json fault;
    std::string error;
};

void PrintTo(const FailedRegCase& c, std::ostream* out) { *out << c.what; }

class FailedReg : public RegistrySwitchesTest, public ::testing::WithParamInterface<FailedRegCase> {};

// A switch reg.exe did not make is an error, so the pages show that it failed.
TEST_P(FailedReg, EverySwitchAnswersTheToolsError) {
    // All four switches are run with the same deadline, and each must fail with the same error
    // text.
    set_fault("reg", GetParam().fault);
    for (auto* command :
         {&disable_clipboard_history, &restore_clipboard_history, &disable_notifications, &restore_notifications}) {
        const auto status = (*command)(platform(), platform::kUiThreadDeadline);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), GetParam().error);
    }
}

// Error output is trimmed. Empty error output names reg and its status. A status of 5 fails even
// though reg printed a plain success line. A reg that cannot start answers the system's start
// error.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailedReg,
    ::testing::Values(
        FailedRegCase{"its error output", {{"mode", "fail"}, {"stderr", " ERROR: Access is denied. "}},
                      "ERROR: Access is denied."},
        FailedRegCase{"no error output", {{"mode", "fail"}, {"stderr", ""}}, "reg exited with status 1"},
        FailedRegCase{"a plain success line and another status",
                      {{"mode", "exit_code"}, {"exit_code", 5}}, "reg exited with status 5"},
        FailedRegCase{"reg cannot start", "missing", "No such file or directory"}));

// HKCU\Software\Policies is read-only for a standard user: the policy write
// fails on every normal run, which says nothing about the switch.
TEST_F(RegistrySwitchesTest, ARefusedPolicyWriteIsLoggedOnceAndTheUserValueAnswers) {
    // The user value starts at 1, so the child process can check that the refused policy write did
    // not stop the user value from reaching 0.
    set_value(kClipboardHistoryEnabled, 1);
    set_fault("reg", {{"mode", "fail"}, {"match", "Policies"}, {"stderr", "ERROR: Access is denied."}});
    // Logged once per process: the test runs in a fresh process of its own
    // (with its own machine), whose exit status says what went wrong.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two calls in one process show that the second refusal is not logged again. The exit code
    // tells which check failed: 1 a switch, 2 the log, 3 the user value. std::_Exit runs no
    // destructors or teardown, so the child removes folder_ itself first.
    EXPECT_EXIT(
        {
            ::testing::internal::CaptureStderr();
            const bool answered = disable_clipboard_history(platform()).ok() && disable_clipboard_history(platform()).ok();
            const std::string log = ::testing::internal::GetCapturedStderr();
            const std::string line = "the clipboard history policy could not be written: ERROR: Access is denied.";
            const auto first = log.find(line);
            const bool once = first != std::string::npos && log.find(line, first + 1) == std::string::npos;
            const bool user_value_off = value(kClipboardHistoryEnabled)["data"] == 0;
            std::filesystem::remove_all(folder_);
            std::_Exit(!answered ? 1 : !once ? 2 : !user_value_off ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");

    // A refused user value still answers, whatever the policy write did.
    set_fault("reg", {{"mode", "fail"}, {"stderr", "ERROR: Access is denied."}});
    // With both writes refused, the error is the user write's.
    const auto refused = disable_clipboard_history(platform());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "ERROR: Access is denied.");
}

// The user write fails, yet the policy is still written as 0, and the error comes from the user
// write.
TEST_F(RegistrySwitchesTest, ARefusedUserValueStillTriesThePolicy) {
    set_fault("reg", {{"mode", "fail"}, {"match", "EnableClipboardHistory"}, {"stderr", "ERROR: Access is denied."}});
    const auto disabled = disable_clipboard_history(platform());
    ASSERT_FALSE(disabled.ok());
    EXPECT_EQ(disabled.error(), "ERROR: Access is denied.");
    EXPECT_EQ(value(kClipboardHistoryPolicy)["data"], 0);
}

// The user value is already back at 1 when the delete is refused, and the policy keeps 0. A
// refused delete fails the restore, unlike the delete of an absent value above.
TEST_F(RegistrySwitchesTest, APolicyValueThatCannotBeDeletedFailsTheRestore) {
    ASSERT_TRUE(disable_clipboard_history(platform()).ok());
    set_fault("reg", {{"mode", "fail"}, {"match", "delete"}, {"stderr", "ERROR: Access is denied."}});
    const auto restored = restore_clipboard_history(platform());
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), "ERROR: Access is denied.");
    EXPECT_EQ(value(kClipboardHistoryEnabled)["data"], 1);
    EXPECT_EQ(value(kClipboardHistoryPolicy)["data"], 0);
}

// Disabling twice succeeds, and restore writes 1 without any record of the earlier state.
TEST_F(RegistrySwitchesTest, NotificationsAreSwitchedOffAndOnWhateverTheyWere) {
    ASSERT_TRUE(disable_notifications(platform()).ok());
    EXPECT_EQ(value(kToastsEnabled)["data"], 0);
    ASSERT_TRUE(disable_notifications(platform()).ok());
    EXPECT_EQ(value(kToastsEnabled)["data"], 0);
    ASSERT_TRUE(restore_notifications(platform()).ok());
    EXPECT_EQ(value(kToastsEnabled)["data"], 1);
}

// The clipboard history of the candidate: two items (one pinned) and the
// folder that holds them, beside a folder that merely shares its prefix.
class ClipboardHistoryTest : public RegistrySwitchesTest {
protected:
    // Two history items, one pinned, and two files inside the Clipboard folder, beside
    // ClipboardKeep, whose name shares the Clipboard prefix.
    void SetUp() override {
        RegistrySwitchesTest::SetUp();
        change_machine([](json& m) {
            m["clipboard_history"]["items"] = {{{"text", "answer 42"}, {"pinned", true}}, {{"text", "notes"}}};
            for (const char* path :
                 {"C:\\Users\\candidate\\AppData\\Local\\Microsoft\\Windows\\Clipboard\\Pinned\\1.dat",
                  "C:\\Users\\candidate\\AppData\\Local\\Microsoft\\Windows\\Clipboard\\HistoryData",
                  "C:\\Users\\candidate\\AppData\\Local\\Microsoft\\Windows\\ClipboardKeep\\x.dat"})
                m["files"].push_back({{"path", path}});
        });
    }

    // Paths under AppData\Local, in the order the machine lists them.
    std::vector<std::string> local_files() {
        std::vector<std::string> paths;
        const json state = machine();
        for (const auto& file : state["files"]) {
            const std::string path = file["path"];
            if (path.find("\\AppData\\Local\\") != std::string::npos) paths.push_back(path);
        }
        return paths;
    }

    // What clearing must leave: only the file in the folder that merely shares the prefix.
    std::vector<std::string> keep_only = {
        "C:\\Users\\candidate\\AppData\\Local\\Microsoft\\Windows\\ClipboardKeep\\x.dat"};
};

// The whole Clipboard folder goes, with its subfolder, while ClipboardKeep stays, so removal
// follows the folder and not a name prefix.
TEST_F(ClipboardHistoryTest, ClearingEmptiesTheStoreAndRemovesTheFolderOnly) {
    clear_clipboard_history(platform());
    EXPECT_EQ(machine()["clipboard_history"]["items"], json::array());
    EXPECT_EQ(local_files(), keep_only);
}

// The store's failure does not stop the folder removal that follows it.
TEST_F(ClipboardHistoryTest, TheFolderIsRemovedEvenWhenTheStoreFails) {
    change_machine([](json& m) { m["clipboard_history"]["fails"] = true; });
    clear_clipboard_history(platform());
    EXPECT_EQ(machine()["clipboard_history"]["items"].size(), 2u);
    EXPECT_EQ(local_files(), keep_only);
}

// The folder is taken from the machine's local app data path, not assumed. Inside single quotes,
// both ' and ’ are doubled, and -LiteralPath leaves the brackets uninterpreted.
TEST_F(ClipboardHistoryTest, TheFolderComesFromTheSystemAndIsQuoted) {
    change_machine([](json& m) {
        m["folders"]["local_app_data"] = "C:\\Users\\o'brien\u2019s [x]\\AppData\\Local";
        m["files"].push_back(
            {{"path", "C:\\Users\\o'brien\u2019s [x]\\AppData\\Local\\Microsoft\\Windows\\Clipboard\\a"}});
    });
    clear_clipboard_history(platform());

    const auto log = calls();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(
        log.back()["args"].back(),
        "Remove-Item -LiteralPath 'C:\\Users\\o''brien\u2019\u2019s [x]\\AppData\\Local\\Microsoft\\Windows\\Clipboard'"
        " -Recurse -Force -ErrorAction SilentlyContinue");
    // The three fixture files stay, and only the file under the system's folder is removed.
    EXPECT_EQ(local_files().size(), 3u);  // the candidate's own folder is untouched, the other one gone
}

// A powershell that cannot start only stops the folder removal, not the emptying of the store.
TEST_F(ClipboardHistoryTest, WithoutPowerShellClearingStillEmptiesTheStore) {
    set_fault("powershell", "missing");
    clear_clipboard_history(platform());
    EXPECT_EQ(machine()["clipboard_history"]["items"], json::array());
}

// Policy and user values, each absent when empty, and whether enforce should switch history off.
struct EnforceCase {
    std::optional<std::uint32_t> policy;
    std::optional<std::uint32_t> enabled;
    bool switched_off;
};

// Prints an absent value as "none", so that each row's name says which values were set.
void PrintTo(const EnforceCase& c, std::ostream* out) {
    auto shown = [](const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : std::string("none"); };
    *out << "policy " << shown(c.policy) << ", enabled " << shown(c.enabled);
}

class EnforceClipboardHistory : public ClipboardHistoryTest, public ::testing::WithParamInterface<EnforceCase> {};

// When nothing is switched, the whole machine must equal its earlier copy, so enforce wrote and
// cleared nothing.
TEST_P(EnforceClipboardHistory, SwitchesOffAndEmptiesOnlyHistoryThatIsOn) {
    const auto& c = GetParam();
    if (c.policy) set_value(kClipboardHistoryPolicy, *c.policy);
    if (c.enabled) set_value(kClipboardHistoryEnabled, *c.enabled);
    const json before = machine();

    const auto answer = enforce_clipboard_history_off(platform());
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, c.switched_off);
    if (c.switched_off) {
        EXPECT_EQ(value(kClipboardHistoryEnabled)["data"], 0);
        EXPECT_EQ(value(kClipboardHistoryPolicy)["data"], 0);
        EXPECT_EQ(machine()["clipboard_history"]["items"], json::array());
        EXPECT_EQ(local_files(), keep_only);
        // After switching off, the policy is 0, so a second call answers false.
        EXPECT_FALSE(*enforce_clipboard_history_off(platform()));  // the policy now forbids it
    } else {
        EXPECT_EQ(machine(), before);
    }
}

// History is switched off only when the user value is exactly 1 and the policy is absent or 1. A
// policy of 0 already forbids it, and a user value of 0, 2 or none is left alone, whatever the
// policy.
INSTANTIATE_TEST_SUITE_P(Table, EnforceClipboardHistory,
                         ::testing::Values(EnforceCase{0u, 1u, false}, EnforceCase{std::nullopt, 1u, true},
                                           EnforceCase{1u, 1u, true}, EnforceCase{std::nullopt, std::nullopt, false},
                                           EnforceCase{std::nullopt, 0u, false}, EnforceCase{std::nullopt, 2u, false},
                                           EnforceCase{5u, 0u, false}));

// With the policy at 0, the single reg call is the policy query, so the user value is not read.
TEST_F(ClipboardHistoryTest, EnforceAsksOnlyThePolicyOnceItForbidsHistory) {
    set_value(kClipboardHistoryPolicy, 0);
    set_value(kClipboardHistoryEnabled, 1);
    EXPECT_FALSE(*enforce_clipboard_history_off(platform()));
    EXPECT_EQ(reg_calls().size(), 1u);
}

// Refused writes do not stop enforce: it still answers true and empties the store, though the user
// value stays at 1.
TEST_F(ClipboardHistoryTest, EnforceGoesOnWhenTheWritesAreRefused) {
    set_value(kClipboardHistoryEnabled, 1);
    set_fault("reg", {{"mode", "fail"}, {"match", "add"}, {"stderr", "ERROR: Access is denied."}});
    EXPECT_TRUE(*enforce_clipboard_history_off(platform()));
    EXPECT_EQ(value(kClipboardHistoryEnabled)["data"], 1);
    EXPECT_EQ(machine()["clipboard_history"]["items"], json::array());
}

}  // namespace
}  // namespace orlix::checks
