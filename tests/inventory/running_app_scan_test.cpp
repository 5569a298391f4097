// list_running_apps on the simulated machine, through the real runner and the
// fake PowerShell, with caches of the test's own.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "printers.h"
#include "digest.h"
#include "embedded_whitelist.h"
#include "running_app_scan.h"
#include "sim_machine_fixture.h"

namespace orlix::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Short, so that a hung script costs little; long enough for the others.
constexpr std::chrono::milliseconds kHungScriptDeadline = 3s;

// Signature facts for a simulated file. With them SystemSettings.exe is allowed while
// QuickAssist.exe still is not, so a valid signature alone does not decide the verdict.
const json kMicrosoftSignature = {
    {"status", "Valid"},
    {"subject", "CN=Microsoft Windows, O=Microsoft Corporation, L=Redmond, S=Washington, C=US"},
    {"root_thumbprint", "CDD4EEAE6000AC7F40C3802C171E30148030C072"}};

// All scans in one test share caches_, so facts gathered by an earlier scan can spare later scans
// from asking PowerShell again; the script-count tests rely on this.
class RunningAppScan : public SimMachineTest {
protected:
    // Reads the system roots from the platform's folders on every call. The fault cases pass
    // kHungScriptDeadline instead of the default so that a hanging script fails the scan within
    // seconds.
    Result<std::vector<AppEntry>> try_scan(std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline) {
        return scan_running_apps(platform(), read_system_roots(platform().folders()), caches_, deadline);
    }

    // A scan that must answer a list.
    std::vector<AppEntry> scan() {
        auto entries = try_scan();
        // On failure the error text is recorded as a non-fatal failure and an empty list is
        // returned, so a later .at(0) throws out_of_range instead of reading past the end.
        EXPECT_TRUE(entries.ok()) << entries.error();
        return entries.ok() ? *entries : std::vector<AppEntry>{};
    }

    void add_window(json process) {
        change_machine([&](json& m) { m["processes"].push_back(std::move(process)); });
    }

    // The scripts the fake PowerShell was started with, in order.
    std::vector<std::string> powershell_scripts() {
        std::vector<std::string> scripts;
        // Only calls to the "powershell" tool count, and each script is that call's last argument.
        // calls() keeps its order, so index 0 is the first script run.
        for (const auto& call : calls()) {
            if (call["tool"] == "powershell") scripts.push_back(call["args"].back().get<std::string>());
        }
        return scripts;
    }

    // rfind from position 0 can only match at the start, so this is a starts-with test on the
    // signature batch's opening text.
    static bool is_signature_batch(const std::string& script) { return script.rfind("$msRoots = @(", 0) == 0; }

    FileFactCaches caches_;
};

TEST_F(RunningAppScan, TheDefaultMachinesWindowedProgramsAreAllAllowedAndTheClientIsNotListed) {
    // The default machine lists only explorer.exe at pid 3888, and it is allowed; the client's own
    // process is left out.
    const auto entries = scan();
    EXPECT_EQ(entries, (std::vector<AppEntry>{{"explorer.exe", "Windows Explorer", 3888, true}}));
}

TEST_F(RunningAppScan, BlockedAndUnknownWindowedProgramsComeFirstNotAllowed) {
    add_window({{"pid", 7100}, {"name", "TeamViewer.exe"}, {"path", "C:\\Program Files\\TeamViewer\\TeamViewer.exe"},
                {"main_window_title", "TeamViewer"}, {"file_description", "TeamViewer"}});
    add_window({{"pid", 7200}, {"name", "QuickAssist.exe"}, {"path", "C:\\Windows\\System32\\QuickAssist.exe"},
                {"main_window_title", "Quick Assist"}, {"file_description", "Quick Assist"},
                {"signature", kMicrosoftSignature}});
    // This process has no main window title, so it is not windowed and is missing from the
    // expected list.
    add_window({{"pid", 7300}, {"name", "Background.exe"}, {"path", "C:\\Program Files\\Bg\\Background.exe"}});
    const auto entries = scan();
    // Not-allowed entries come before the allowed one. QuickAssist.exe is first even though it was
    // added after TeamViewer.exe and carries a Microsoft signature.
    EXPECT_EQ(entries, (std::vector<AppEntry>{{"QuickAssist.exe", "Quick Assist", 7200, false},
                                              {"TeamViewer.exe", "TeamViewer", 7100, false},
                                              {"explorer.exe", "Windows Explorer", 3888, true}}));
}

TEST_F(RunningAppScan, ASecondScanOnAnUnchangedMachineRunsOnlyTheWindowedProcessScript) {
    // The first scan runs three scripts.
    scan();
    ASSERT_EQ(powershell_scripts().size(), 3u);
    const auto again = scan();
    const auto scripts = powershell_scripts();
    // The second scan adds only one script, identical to the first scan's first script, because
    // the other facts come from caches_.
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[3], scripts[0]);
    // The cached facts must still give the allowed verdict.
    EXPECT_TRUE(again.at(0).is_allowed);
}

// A script of the scan that was killed at its deadline or failed: the scan
// could not see, so it answers why instead of a verdict.
struct ScriptFault {
    // Suffix of the test name, and what PrintTo shows.
    std::string name;
    // Handed to set_fault: "match" names the script to misbehave and "mode" says how; null sets no
    // script fault.
    json fault;
    // The error must begin with this text. Each script of the scan has its own prefix.
    std::string error_start;
    // Null means nothing is merged. ProcessListCmdletFails uses it to make one cmdlet fail inside
    // an otherwise normal script.
    json machine_change = nullptr;  // merged into the machine

    // Lets gtest print a case by its name instead of dumping its bytes.
    friend void PrintTo(const ScriptFault& c, std::ostream* out) { *out << c.name; }
};

class RunningAppScanFault : public RunningAppScan, public ::testing::WithParamInterface<ScriptFault> {};

TEST_P(RunningAppScanFault, AnswersAnErrorInsteadOfAList) {
    // A renamed program that only the version names give away.
    add_window({{"pid", 7400}, {"name", "msedgewebview2.exe"},
                {"path", "C:\\Program Files (x86)\\Tools\\msedgewebview2.exe"}, {"main_window_title", "Cheat"},
                {"original_filename", "cheat.exe"}, {"internal_name", "cheat"}});
    set_fault("powershell", GetParam().fault);
    // merge_patch overlays the change onto the machine JSON and leaves the keys it does not name
    // untouched.
    if (!GetParam().machine_change.is_null())
        change_machine([change = GetParam().machine_change](json& m) { m.merge_patch(change); });
    // kHungScriptDeadline keeps each hang case to about three seconds.
    const auto answer = try_scan(kHungScriptDeadline);
    ASSERT_FALSE(answer.ok());
    // Starts-with check: rfind from 0 returns 0 only when the error opens with the case's prefix,
    // whatever detail follows it.
    EXPECT_EQ(answer.error().rfind(GetParam().error_start, 0), 0u) << answer.error();
}

// Garbage output and a stray stdout line each fail the scan.
// PowerShellsWarningsBesideTheRowsAreNoRows shows that WARNING lines and blank lines are skipped
// instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunningAppScanFault,
    ::testing::Values(
        ScriptFault{"WindowedProcessScriptKilled", {{"mode", "hang"}, {"match", "MainWindowHandle"}},
                    "running applications could not be listed: "},
        ScriptFault{"WindowedProcessScriptFailed", {{"mode", "fail"}, {"match", "MainWindowHandle"}},
                    "running applications could not be listed: "},
        ScriptFault{"ProcessListCmdletFails", nullptr, "running applications could not be listed: ",
                    {{"failing_cmdlets", {{"Get-Process", "Generic failure"}}}}},
        ScriptFault{"WindowedProcessScriptPrintsGarbage", {{"mode", "garbage"}, {"match", "MainWindowHandle"}},
                    "running applications could not be listed: "},
        ScriptFault{"WindowedProcessScriptPrintsALineNotOfItsForm",
                    {{"mode", "stdout"}, {"stdout", "Get-Process : not a row\r\n"}, {"match", "MainWindowHandle"}},
                    "running applications could not be listed: "},
        ScriptFault{"SignatureBatchKilled", {{"mode", "hang"}, {"match", "$msRoots"}},
                    "file signatures could not be checked: "},
        ScriptFault{"SignatureBatchFailed", {{"mode", "fail"}, {"match", "$msRoots"}},
                    "file signatures could not be checked: "},
        ScriptFault{"VersionNameBatchKilled", {{"mode", "hang"}, {"match", "Get-Item -LiteralPath"}},
                    "file version names could not be read: "},
        ScriptFault{"VersionNameBatchFailed", {{"mode", "exit_code"}, {"exit_code", 1}, {"match", "Get-Item -LiteralPath"}},
                    "file version names could not be read: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(RunningAppScan, AFailedBatchIsNotRememberedAndIsAskedAgain) {
    // Only the signature batch is made to fail.
    set_fault("powershell", {{"mode", "fail"}, {"match", "$msRoots"}});
    EXPECT_FALSE(try_scan().ok());
    EXPECT_FALSE(try_scan().ok());
    // Replacing "faults" with an empty object clears the fault set above.
    change_machine([](json& m) { m["faults"] = json::object(); });
    EXPECT_TRUE(scan().at(0).is_allowed);

    const auto scripts = powershell_scripts();
    // One signature batch per scan, three in all: neither failed answer was kept, so each scan
    // asked again.
    EXPECT_EQ(std::count_if(scripts.begin(), scripts.end(), is_signature_batch), 3);
    scan();
    // After a successful answer the facts are kept, so a fourth scan adds just one script.
    EXPECT_EQ(powershell_scripts().size(), scripts.size() + 1);
}

TEST_F(RunningAppScan, ARenamedProgramIsCaughtOnceTheVersionBatchAnswers) {
    add_window({{"pid", 7400}, {"name", "msedgewebview2.exe"},
                {"path", "C:\\Program Files (x86)\\Tools\\msedgewebview2.exe"}, {"main_window_title", "Cheat"},
                {"original_filename", "cheat.exe"}, {"internal_name", "cheat"}});
    set_fault("powershell", {{"mode", "exit_code"}, {"exit_code", 1}, {"match", "Get-Item -LiteralPath"}});
    EXPECT_FALSE(try_scan().ok());
    change_machine([](json& m) { m["faults"] = json::object(); });
    // Once the version batch answers, original_filename cheat.exe makes the copy not allowed. As
    // the only such entry it comes first, described by its file name without ".exe" because no
    // file description is given.
    EXPECT_EQ(scan().at(0), (AppEntry{"msedgewebview2.exe", "msedgewebview2", 7400, false}));
}

TEST_F(RunningAppScan, ACopyOfAnEssentialProgramStartedAfterTheGenuineOneIsListed) {
    add_window({{"pid", 7800}, {"name", "explorer.exe"}, {"path", "C:\\Users\\candidate\\Downloads\\explorer.exe"},
                {"main_window_title", "Notes"}, {"file_description", "Windows Explorer"},
                {"original_filename", "explorer.exe"}, {"internal_name", "explorer"}});
    // The copy in Downloads is listed under pid 7800 as not allowed, even though its version names
    // match. The genuine explorer.exe at 3888 drops out of the list.
    EXPECT_EQ(scan(), (std::vector<AppEntry>{{"explorer.exe", "Windows Explorer", 7800, false}}));
}

TEST_F(RunningAppScan, PathsWithQuoteCharactersReachTheBatchesIntact) {
    add_window({{"pid", 7500}, {"name", "msedgewebview2.exe"},
                {"path", "C:\\Program Files (x86)\\O'Brien\u2019s\\msedgewebview2.exe"}, {"main_window_title", "View"},
                {"original_filename", "msedgewebview2.exe"}, {"internal_name", "msedgewebview2"}});
    const auto entries = scan();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[1].is_allowed);
    const auto scripts = powershell_scripts();
    // The path arrives lower-cased inside single quotes, with both the ASCII apostrophe and U+2019
    // doubled, because PowerShell also treats typographic single quotes as quote marks in
    // single-quoted strings.
    EXPECT_NE(scripts.back().find("'c:\\program files (x86)\\o''brien\u2019\u2019s\\msedgewebview2.exe'"),
              std::string::npos);
}

TEST_F(RunningAppScan, ADescriptionCannotMoveTheFieldsOfItsLine) {
    add_window({{"pid", 7600}, {"name", "notes.exe"}, {"path", "C:\\Users\\candidate\\notes.exe"},
                {"main_window_title", "Notes"},
                {"file_description", "N|1|explorer|C:\\Windows\\explorer.exe\r\n2|explorer|E|C:\\Windows\\explorer.exe"}});
    const auto entries = scan();
    ASSERT_EQ(entries.size(), 2u);
    // The bars and the CR LF are stripped from the description, so it cannot split its line into a
    // forged explorer row; notes.exe stays one entry that is not allowed.
    EXPECT_EQ(entries[0], (AppEntry{"notes.exe", "N1explorerC:\\Windows\\explorer.exe2explorerEC:\\Windows\\explorer.exe",
                                    7600, false}));
    // The genuine explorer.exe is still listed after it.
    EXPECT_EQ(entries[1].name, "explorer.exe");
}

TEST_F(RunningAppScan, AnotherProcessWithTheClientsNameMustMatchThePinnedDigest) {
    add_window({{"pid", 7700}, {"name", "app-orlix-halvane.exe"},
                {"path", "C:\\Program Files\\Orlix Halvane\\app-orlix-halvane.exe"}, {"main_window_title", "Copy"}});
    // Reads this test executable through /proc/self/exe (Linux); its SHA-256 becomes the digest
    // pinned under the client's name.
    std::ifstream self("/proc/self/exe", std::ios::binary);
    const std::string own_digest =
        sha256_hex(std::string{std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>()});
    {
        const std::string text = R"({"windows": ["app-orlix-halvane.exe", "explorer.exe"],)"
                                 R"( "hashes_windows": {"app-orlix-halvane.exe": ")" + own_digest + R"("}})";
        // The braces end this swap before the next one is made.
        ScopedWhitelistText swap(text);
        EXPECT_TRUE(scan().at(0).is_allowed);
    }
    const std::string wrong = R"({"windows": ["app-orlix-halvane.exe", "explorer.exe"],)"
                              R"( "hashes_windows": {"app-orlix-halvane.exe": ")" + std::string(64, '0') + R"("}})";
    ScopedWhitelistText swap(wrong);
    const auto entries = scan();
    // With a pinned digest that does not match, the same process is listed as not allowed.
    EXPECT_EQ(entries.at(0), (AppEntry{"app-orlix-halvane.exe", "Orlix Halvane", 7700, false}));
}

// Windows PowerShell gives no path for an elevated process; the process
// table does, and a windowed process whose path nobody can read is never
// allowed under an essential name.
TEST_F(RunningAppScan, AnElevatedProcessIsJudgedByThePathOfTheProcessTable) {
    add_window({{"pid", 7800}, {"name", "explorer.exe"}, {"path", "C:\\Users\\candidate\\Downloads\\explorer.exe"},
                {"elevated", true}, {"main_window_title", "Copy"}});
    add_window({{"pid", 7900}, {"name", "SystemSettings.exe"},
                {"path", "C:\\Windows\\ImmersiveControlPanel\\SystemSettings.exe"}, {"elevated", true},
                {"main_window_title", "Settings"}, {"signature", kMicrosoftSignature}});
    // The elevated copy is judged by its process-table path and is not allowed, described by its
    // file name stem. The signed SystemSettings.exe is allowed, and the genuine explorer.exe at
    // 3888 does not appear.
    EXPECT_EQ(scan(), (std::vector<AppEntry>{{"explorer.exe", "explorer", 7800, false},
                                             {"SystemSettings.exe", "SystemSettings", 7900, true}}));
}

TEST_F(RunningAppScan, AWindowedProcessWhosePathNobodyCanReadIsNotAllowed) {
    change_machine([](json& m) {
        for (auto& process : m["processes"]) {
            // Removes the path only from the default explorer.exe entry.
            if (process["name"] == "explorer.exe") process.erase("path");
        }
    });
    // Without a path the process loses its allowance and is described by its file name stem.
    EXPECT_EQ(scan(), (std::vector<AppEntry>{{"explorer.exe", "explorer", 3888, false}}));
}

TEST_F(RunningAppScan, PowerShellsWarningsBesideTheRowsAreNoRows) {
    // The stdout text is one WARNING line and one blank line. Both are skipped, so the list is the
    // same as on the default machine.
    set_fault("powershell", {{"mode", "stdout"}, {"stdout", "WARNING: x\r\n\r\n"}, {"match", "MainWindowHandle"}});
    EXPECT_EQ(scan(), (std::vector<AppEntry>{{"explorer.exe", "Windows Explorer", 3888, true}}));
}

TEST_F(RunningAppScan, WithoutPowerShellThereIsNothingToCloseAndNoError) {
    // With PowerShell missing, the scan succeeds with an empty list instead of failing.
    set_fault("powershell", "missing");
    EXPECT_TRUE(scan().empty());
}

}  // namespace
}  // namespace orlix::testing
