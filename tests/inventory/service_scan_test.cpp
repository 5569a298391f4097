// check_blocked_services on the simulated machine, through the real runner
// and the fake PowerShell, judged with the built-in trust configuration or
// one of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "effective_trust_config.h"
#include "printers.h"
#include "service_scan.h"
#include "signin/trust_config_state.h"
#include "sim_machine_fixture.h"
#include "text/text.h"

namespace orlix::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Short, so that a hung script costs little; long enough for the others.
constexpr std::chrono::milliseconds kHungScriptDeadline = 3s;

// Microsoft signature facts. With them mssvc.exe passes, while QuickAssist.exe is still flagged
// with publisher 'Microsoft Corporation', so the deny list outranks the signer.
const json kMicrosoft = {{"status", "Valid"},
                         {"subject", "CN=Microsoft Windows, O=Microsoft Corporation, L=Redmond, S=Washington, C=US"},
                         {"root_thumbprint", "8F43288AD272F3103B6FB1428485EA3014C0BCFE"}};
// The organisation is quoted in the subject. The case that uses it passes, so the quotes must not
// stop the publisher from matching.
const json kNvidia = {{"status", "Valid"}, {"subject", "CN=NVIDIA, O=\"NVIDIA Corporation\", C=US"}};
const json kCheatLabs = {{"status", "Valid"}, {"subject", "CN=Cheat Labs, O=Cheat Labs Ltd, C=US"}};
// Logged as signed=false, the same as having no signature facts at all.
const json kUnsigned = {{"status", "NotSigned"}};

class ServiceScan : public SimMachineTest {
protected:
    // A null signature leaves the key out, which is the "no signature facts at all" case. Only
    // running services are judged: the Stopped one in
    // DisplayNamesStandInForEmptyOnesAndSortByTheirBytes is not listed.
    void add_service(const std::string& name, const std::string& display, const std::string& path_name,
                     const json& signature = nullptr, const std::string& state = "Running") {
        json service = {{"name", name}, {"display_name", display}, {"path_name", path_name}, {"state", state}};
        if (!signature.is_null()) service["signature"] = signature;
        change_machine([&](json& m) { m["services"].push_back(service); });
    }

    Result<std::vector<AppEntry>> try_scan(const TrustConfig& config = built_in_trust_config(),
                                           std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline) {
        // Takes no caches from the test, unlike the running-app scan.
        return scan_blocked_services(platform(), config, deadline);
    }

    // A scan that must answer a list.
    std::vector<AppEntry> scan(const TrustConfig& config = built_in_trust_config()) {
        auto entries = try_scan(config);
        EXPECT_TRUE(entries.ok()) << entries.error();
        return entries.ok() ? *entries : std::vector<AppEntry>{};
    }

    std::vector<std::string> powershell_scripts() {
        std::vector<std::string> scripts;
        for (const auto& call : calls()) {
            if (call["tool"] == "powershell") scripts.push_back(call["args"].back().get<std::string>());
        }
        return scripts;
    }
};

TEST_F(ServiceScan, TheCleanMachineFlagsNothingWithTwoPowerShellRunsAndSharedPathsAskedOnce) {
    ::testing::internal::CaptureStderr();
    // The scan is expected to return an empty list.
    EXPECT_TRUE(scan().empty());
    // The captured stderr must be empty: a clean scan logs no flagged line.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const auto scripts = powershell_scripts();
    // Exactly two PowerShell runs: the service list, then the signer script.
    ASSERT_EQ(scripts.size(), 2u);
    // DHCP and Bluetooth both run in svchost.exe; the signer script names it once.
    EXPECT_EQ(scripts[1].rfind("@('c:\\windows\\system32\\svchost.exe') | ForEach-Object {", 0), 0u);
}

struct Judgement {
    const char* what;
    const char* name;  // as the machine has it; listed lower-cased
    const char* path_name;
    json signature;
    const char* log_line;  // empty: the service passes
};

class ServiceJudgement : public ServiceScan, public ::testing::WithParamInterface<Judgement> {};

TEST_P(ServiceJudgement, FollowsTheTrustRules) {
    const Judgement& c = GetParam();
    add_service(c.name, "Service Under Test", c.path_name, c.signature);
    ::testing::internal::CaptureStderr();
    const auto entries = scan();
    // Stderr must equal the case's log line exactly: one flagged line, or nothing when the service
    // passes.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log_line);
    if (std::string(c.log_line).empty()) {
        EXPECT_TRUE(entries.empty());
    } else {
        // A flagged service is listed by its lower-cased name with its display name, pid 0 and not
        // allowed.
        EXPECT_EQ(entries, (std::vector<AppEntry>{{text::to_lower(c.name), "Service Under Test", 0, false}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceJudgement,
    ::testing::Values(
        Judgement{"unsigned unknown", "CheatSvc", "\"C:\\Program Files\\Cheat\\CheatSvc.exe\" --service", kUnsigned,
                  "[Orlix] flagged service 'cheatsvc' exe='cheatsvc.exe' signed=false publisher=''\n"},
        Judgement{"no signature facts at all", "Agent", "C:\\Tools\\agent.exe", nullptr,
                  "[Orlix] flagged service 'agent' exe='agent.exe' signed=false publisher=''\n"},
        Judgement{"publisher no rule names", "LabsSvc", "C:\\Labs\\labs.exe", kCheatLabs,
                  "[Orlix] flagged service 'labssvc' exe='labs.exe' signed=true publisher='Cheat Labs Ltd'\n"},
        Judgement{"Microsoft tool on the deny list", "QaSvc", "C:\\Windows\\System32\\QuickAssist.exe", kMicrosoft,
                  "[Orlix] flagged service 'qasvc' exe='quickassist.exe' signed=true "
                  "publisher='Microsoft Corporation'\n"},
        Judgement{"Microsoft-signed", "MsSvc", "C:\\Windows\\System32\\mssvc.exe -k x", kMicrosoft, ""},
        Judgement{"quoted organisation", "NvSvc", "C:\\NVIDIA\\nvsvc64.exe", kNvidia, ""},
        Judgement{"unsigned on the list, in other case", "SPOOLER", "C:\\Spool\\spool.exe", kUnsigned, ""},
        Judgement{"\".exe\" inside a folder name", "Hider", "C:\\Windows\\System32\\svchost.exe.d\\hider.exe",
                  kUnsigned, "[Orlix] flagged service 'hider' exe='hider.exe' signed=false publisher=''\n"}),
    [](const auto& info) {
        std::string name;
        // gtest names may hold only letters, digits and underscores, so every other byte becomes
        // '_'. For example, "\".exe\" inside a folder name" gives "__exe__inside_a_folder_name".
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(ServiceScan, AServiceOnTheUnsignedListNeverReachesTheSignerScript) {
    add_service("Spooler", "Print Spooler", "C:\\Spool\\spool.exe");
    scan();
    const auto scripts = powershell_scripts();
    ASSERT_EQ(scripts.size(), 2u);
    // The unsigned list is applied before signers are asked, so spool.exe never appears in the
    // signer script.
    EXPECT_EQ(scripts[1].find("spool.exe"), std::string::npos);
}

TEST_F(ServiceScan, AnUnsignedProgramWhoseFileNameIsOnTheUnsignedListPasses) {
    add_service("Helper", "Helper", "C:\\Tools\\helper.exe");
    add_service("Other", "Other", "C:\\Tools\\other.exe");
    TrustConfig config = built_in_trust_config();
    // Matches the file name helper.exe despite the different case, while Other stays flagged.
    config.unsigned_service_allow.push_back("Helper.EXE");
    EXPECT_EQ(scan(config), (std::vector<AppEntry>{{"other", "Other", 0, false}}));
}

TEST_F(ServiceScan, DisplayNamesStandInForEmptyOnesAndSortByTheirBytes) {
    add_service("zeta", "", "C:\\Tools\\zeta.exe");
    add_service("teams", "Teams", "C:\\Tools\\teams.exe");
    add_service("team", "Team", "C:\\Tools\\team.exe");
    add_service("beta", "Beta", "C:\\Tools\\beta.exe");
    // Stopped, so it is not listed even though it is unsigned.
    add_service("stopped", "Stopped", "C:\\Tools\\stopped.exe", nullptr, "Stopped");
    ::testing::internal::CaptureStderr();
    // An empty display name takes the service name. Entries are ordered by the bytes of the
    // display name, so "Team" comes before "Teams" as the shorter prefix. Stderr is captured only
    // to keep the flagged lines out of the output.
    EXPECT_EQ(scan(), (std::vector<AppEntry>{{"beta", "Beta", 0, false},
                                             {"team", "Team", 0, false},
                                             {"teams", "Teams", 0, false},
                                             {"zeta", "zeta", 0, false}}));
    ::testing::internal::GetCapturedStderr();
}

TEST_F(ServiceScan, ADisplayNameCannotMoveTheFieldsOfItsLine) {
    add_service("hider", "Hider|c:\\windows\\system32\\svchost.exe\r\nmssvc|Fake|c:\\windows\\system32\\svchost.exe",
                "C:\\Tools\\hider.exe");
    ::testing::internal::CaptureStderr();
    const auto entries = scan();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The bars and CR LF are stripped from the display name, so it stays one line. No forged mssvc
    // row or svchost path is read, and hider.exe is judged and flagged.
    EXPECT_EQ(entries, (std::vector<AppEntry>{{"hider",
                                               "Hiderc:\\windows\\system32\\svchost.exemssvcFakec:\\windows\\system32\\svchost.exe",
                                               0, false}}));
    EXPECT_EQ(log, "[Orlix] flagged service 'hider' exe='hider.exe' signed=false publisher=''\n");
}

// A script of the scan that was killed at its deadline or failed: the scan
// could not tell, so it answers why instead of a verdict, and flags nothing.
struct ScriptFault {
    // Suffix of the test name, and what PrintTo shows.
    std::string name;
    // Handed to set_fault: "match" names the script to misbehave and "mode" says how; null sets no
    // script fault.
    json fault;
    // The error must begin with this text, which differs between the service script and the signer
    // script.
    std::string error_start;
    json machine_change = nullptr;  // merged into the machine

    friend void PrintTo(const ScriptFault& c, std::ostream* out) { *out << c.name; }
};

class ServiceScanFault : public ServiceScan, public ::testing::WithParamInterface<ScriptFault> {};

TEST_P(ServiceScanFault, AnswersAnErrorInsteadOfAList) {
    add_service("Agent", "Exam Agent", "C:\\Tools\\agent.exe");
    set_fault("powershell", GetParam().fault);
    if (!GetParam().machine_change.is_null())
        change_machine([change = GetParam().machine_change](json& m) { m.merge_patch(change); });
    ::testing::internal::CaptureStderr();
    // kHungScriptDeadline keeps each hang case to about three seconds.
    const auto answer = try_scan(built_in_trust_config(), kHungScriptDeadline);
    // A failed scan must flag nothing, so no log line appears even though Agent would be flagged
    // on success.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().rfind(GetParam().error_start, 0), 0u) << answer.error();
}

// A hang, a failure, exit code 1, garbage or a line without the expected fields each fail the
// scan, with the prefix of the script that failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceScanFault,
    ::testing::Values(ScriptFault{"ServiceScriptKilled", {{"mode", "hang"}, {"match", "Win32_Service"}},
                                  "running services could not be listed: "},
                      ScriptFault{"SignerScriptKilled", {{"mode", "hang"}, {"match", "Get-AuthenticodeSignature"}},
                                  "service signatures could not be checked: "},
                      ScriptFault{"SignerScriptExitsNonZero",
                                  {{"mode", "exit_code"}, {"exit_code", 1}, {"match", "Get-AuthenticodeSignature"}},
                                  "service signatures could not be checked: "},
                      ScriptFault{"SignerScriptFails", {{"mode", "fail"}, {"match", "Get-AuthenticodeSignature"}},
                                  "service signatures could not be checked: "},
                      ScriptFault{"ServiceListCmdletFails", nullptr, "running services could not be listed: ",
                                  {{"failing_cmdlets", {{"Get-CimInstance", "Generic failure"}}}}},
                      ScriptFault{"ServiceScriptExitsNonZero",
                                  {{"mode", "exit_code"}, {"exit_code", 1}, {"match", "Win32_Service"}},
                                  "running services could not be listed: "},
                      ScriptFault{"ServiceScriptPrintsGarbage", {{"mode", "garbage"}, {"match", "Win32_Service"}},
                                  "running services could not be listed: "},
                      ScriptFault{"ServiceScriptPrintsALineNotOfItsForm",
                                  {{"mode", "stdout"}, {"stdout", "agent\r\n"}, {"match", "Win32_Service"}},
                                  "running services could not be listed: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(ServiceScan, PowerShellsWarningsBesideTheListAreNoLines) {
    add_service("Agent", "Exam Agent", "C:\\Tools\\agent.exe");
    // The stdout text is one WARNING line and one blank line. Both are skipped, and Agent is still
    // flagged.
    set_fault("powershell", {{"mode", "stdout"}, {"stdout", "WARNING: x\r\n\r\n"}, {"match", "Win32_Service"}});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(scan(), (std::vector<AppEntry>{{"agent", "Exam Agent", 0, false}}));
    ::testing::internal::GetCapturedStderr();
}

TEST_F(ServiceScan, NoPowerShellGivesAnEmptyListAndNoError) {
    // A missing PowerShell counts as nothing to report, unlike a failing script, which is an
    // error.
    set_fault("powershell", "missing");
    EXPECT_TRUE(scan().empty());
}

TEST_F(ServiceScan, TheUnsignedNamesReachTheScriptQuotedAndLowerCased) {
    TrustConfig config = built_in_trust_config();
    config.unsigned_service_allow = {"O'Brien Agent", "Dhcp"};
    add_service("O'BRIEN AGENT", "O'Brien", "C:\\Tools\\obrien.exe");
    add_service("Orphan", "Orphan Service", "C:\\Tools\\orphan.exe");
    ::testing::internal::CaptureStderr();
    // The unsigned agent is allowed by name; the unsigned orphan is not on the
    // list; Windows Audio and Defender run Microsoft-signed programs.
    EXPECT_EQ(scan(config), (std::vector<AppEntry>{{"orphan", "Orphan Service", 0, false}}));
    ::testing::internal::GetCapturedStderr();
    // The list reaches the first script lower-cased, with each item in single quotes, the
    // apostrophe doubled, and the config's order kept.
    EXPECT_NE(powershell_scripts().at(0).find("\n$whitelist = @('o''brien agent','dhcp')\n"), std::string::npos);
}

// The wait for a trust-configuration fetch.
class ServiceScanAfterFetch : public ServiceScan {
protected:
    void SetUp() override {
        ServiceScan::SetUp();
        // Every test of this fixture has Agent, unsigned, on the machine; the built-in rules flag
        // it.
        add_service("Agent", "Exam Agent", "C:\\Tools\\agent.exe");
    }

    std::future<Result<std::vector<AppEntry>>> start(const WatchedValue<std::uint8_t>& state) {
        // Runs the scan on its own thread. The lambda holds state by reference, so each test keeps
        // state alive until the future is done.
        return std::async(std::launch::async, [this, &state] {
            // The getter returns a copy of in_force_ taken under mutex_, because apply_fetched may
            // write it from the test thread at the same time.
            return blocked_services_once_fetched(platform(), state, [this] {
                std::lock_guard lock(mutex_);
                return in_force_;
            });
        });
    }

    // Must run before state becomes kFetchEnded, so that the woken scan reads the fetched rules.
    void apply_fetched() {
        std::lock_guard lock(mutex_);
        in_force_ = fetched_;
    }

    std::mutex mutex_;
    // A default-constructed TrustConfig; with it all five running services are flagged.
    TrustConfig in_force_;  // before the fetch nothing is trusted
    // Filled by the test; it takes effect only through apply_fetched.
    TrustConfig fetched_;
};

class ServiceScanWithoutFetch : public ServiceScanAfterFetch,
                                public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(ServiceScanWithoutFetch, StartsAtOnce) {
    // Both kNoApprovalYet and kFetchEnded let the scan start without waiting.
    WatchedValue<std::uint8_t> state(GetParam());
    ::testing::internal::CaptureStderr();
    auto answer = start(state);
    ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
    const auto entries = answer.get();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(entries.ok()) << entries.error();
    // Nothing is trusted: every running service is listed, the agent among them.
    EXPECT_EQ(entries->size(), 5u);
    // Agent is third of the five in the sorted list.
    EXPECT_EQ(entries->at(2), (AppEntry{"agent", "Exam Agent", 0, false}));
}

INSTANTIATE_TEST_SUITE_P(States, ServiceScanWithoutFetch,
                         ::testing::Values(std::uint8_t{kNoApprovalYet}, std::uint8_t{kFetchEnded}));

TEST_F(ServiceScanAfterFetch, WaitsForAFetchUnderWayAndJudgesWithTheFetchedRules) {
    fetched_ = built_in_trust_config();
    fetched_.unsigned_service_allow.push_back("agent");
    WatchedValue<std::uint8_t> state(kFetchUnderWay);
    auto answer = start(state);
    // While a fetch is under way the scan waits, so 300 ms pass with no answer.
    EXPECT_EQ(answer.wait_for(300ms), std::future_status::timeout);
    // Another approval writes 1 again: still under way.
    state.write(kFetchUnderWay);
    EXPECT_EQ(answer.wait_for(300ms), std::future_status::timeout);
    // No PowerShell script has run during the wait.
    EXPECT_TRUE(powershell_scripts().empty());

    apply_fetched();
    // Writing kFetchEnded releases the wait.
    state.write(kFetchEnded);
    ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
    const auto entries = answer.get();
    ASSERT_TRUE(entries.ok()) << entries.error();
    // Under the fetched rules Agent is allowed by name and the other services pass under the
    // built-in rules, so nothing is flagged.
    EXPECT_TRUE(entries->empty());
    // The fetched list reached the script: the agent was skipped there.
    EXPECT_NE(powershell_scripts().at(0).find("'agent'"), std::string::npos);
}

}  // namespace
}  // namespace orlix::testing
