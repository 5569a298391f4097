// close_service on the simulated machine, through the real runner and the
// fake PowerShell's Stop-Service.

#include <gtest/gtest.h>

#include "close_service.h"
#include "sim_machine_fixture.h"

namespace orlix::testing {
namespace {

using nlohmann::json;

class CloseService : public SimMachineTest {
protected:
    // Adds a running service with the default fields below. Keys in extra overwrite or extend
    // them, as with protected or restarts.
    void add_service(const std::string& name, json extra = json::object()) {
        change_machine([&](json& m) {
            json service = {
                {"name", name}, {"display_name", name}, {"path_name", "C:\\Tools\\agent.exe"}, {"state", "Running"}};
            service.update(extra);
            m["services"].push_back(std::move(service));
        });
    }

    // Returns an empty string when no service has that name.
    std::string state_of(const std::string& name) {
        const json services = machine()["services"];
        for (const auto& service : services) {
            if (service["name"] == name) return service["state"];
        }
        return "";
    }

    // Keeps the last argument of each PowerShell call, which these tests treat as the script text.
    std::vector<std::string> powershell_scripts() {
        std::vector<std::string> scripts;
        for (const auto& call : calls()) {
            if (call["tool"] == "powershell") scripts.push_back(call["args"].back().get<std::string>());
        }
        return scripts;
    }
};

// The rows show that a name with .., a slash, a backslash or any of * ? [ is refused.
class InvalidServiceName : public CloseService, public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidServiceName, IsRefusedBeforeAnythingRuns) {
    const auto answer = close_service(platform(), GetParam());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Invalid service name");
    // No tool call at all shows the name check happens before any process is started.
    EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, InvalidServiceName,
                         ::testing::Values("..", "a..b", "..\\..\\x", "svc/x", "svc\\x", "/", "*", "Win*", "spool?r",
                                           "[a-z]gent"));

TEST_F(CloseService, StopsTheServiceByItsLowerCasedNameAndAnswersWithTheNameAsSent) {
    add_service("SpyAgent");
    EXPECT_EQ(*close_service(platform(), "SpyAgent"), "Stopped service SpyAgent");
    ASSERT_EQ(powershell_scripts().size(), 1u);
    // The script assigns the lower-cased name, as a single-quoted literal, to $name and passes
    // only that variable to Stop-Service. The answer still uses the name as sent.
    EXPECT_TRUE(powershell_scripts()[0].starts_with("$name = 'spyagent'\nStop-Service -Name $name -Force"));
    EXPECT_EQ(state_of("SpyAgent"), "Stopped");
}

TEST_F(CloseService, QuotesInTheNameAreDoubledInsideTheLiteral) {
    add_service("O'Brien\u2019s Agent");
    EXPECT_EQ(*close_service(platform(), "O'Brien\u2019s Agent"), "Stopped service O'Brien\u2019s Agent");
    // Both the ASCII apostrophe and the curly one are doubled inside the literal, so neither can
    // end it.
    EXPECT_TRUE(powershell_scripts().at(0).starts_with("$name = 'o''brien\u2019\u2019s agent'\n"));
    EXPECT_EQ(state_of("O'Brien\u2019s Agent"), "Stopped");
}

TEST_F(CloseService, CodeInTheNameStaysText) {
    add_service("agent");
    // The injected text stays part of the service name. The lookup fails with the lower-cased text
    // in the error, and the other service keeps running.
    const auto answer = close_service(platform(), "x'; Stop-Service agent; '");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(),
              "Failed to stop service x'; Stop-Service agent; ': Cannot find any service with service name "
              "'x'; stop-service agent; ''.");
    EXPECT_EQ(state_of("agent"), "Running");
}

// A case where the stop must fail: a label used as the test name, the service's extra fields or
// null, and the exact error.
struct NotStopped {
    const char* label;
    json service;  // added under the name "Agent"; null: no such service
    const char* error;
};

void PrintTo(const NotStopped& row, std::ostream* out) { *out << row.label; }

class ServiceNotStopped : public CloseService, public ::testing::WithParamInterface<NotStopped> {};

// Most services refuse a standard user; an answer of success would hide that.
TEST_P(ServiceNotStopped, IsAnErrorThatSaysWhy) {
    // A null row leaves Agent out of the table, which gives the not-found error.
    if (!GetParam().service.is_null()) add_service("Agent", GetParam().service);
    const auto answer = close_service(platform(), "Agent");
    ASSERT_FALSE(answer.ok()) << *answer;
    EXPECT_EQ(answer.error(), GetParam().error);
    if (!GetParam().service.is_null()) EXPECT_EQ(state_of("Agent"), "Running");
}

// The rows cover three failures: a missing service, one the fake refuses to stop, and one still
// running afterwards. The last gets its own error text.
INSTANTIATE_TEST_SUITE_P(
    Table, ServiceNotStopped,
    ::testing::Values(
        NotStopped{"missing", nullptr,
                   "Failed to stop service Agent: Cannot find any service with service name 'agent'."},
        NotStopped{"refused", {{"protected", true}},
                   "Failed to stop service Agent: Service 'Agent (Agent)' cannot be stopped due to the following "
                   "error: Cannot open Agent service on computer '.'."},
        NotStopped{"running_again", {{"restarts", true}}, "Failed to stop service Agent: it is still running"}),
    [](const auto& info) { return std::string(info.param.label); });

// A stop preceded by a warning line, with whether it should succeed and the exact answer or error.
struct WarnedStop {
    const char* label;
    json service;  // added under the name "Agent"
    bool stopped;
    const char* outcome;
};

void PrintTo(const WarnedStop& row, std::ostream* out) { *out << row.label; }

class WarningBeforeTheAnswer : public CloseService, public ::testing::WithParamInterface<WarnedStop> {};

// Windows PowerShell prints this on standard output while a stop takes more
// than a moment.
TEST_P(WarningBeforeTheAnswer, IsReadPast) {
    add_service("Agent", GetParam().service);
    // Makes the fake PowerShell write a warning line on standard output. The answer must still
    // come from what follows that line.
    set_fault("powershell", {{"mode", "stdout"}, {"stdout", "WARNING: Waiting for service 'Agent (Agent)' to stop...\r\n"}});
    const auto answer = close_service(platform(), "Agent");
    ASSERT_EQ(answer.ok(), GetParam().stopped) << (answer.ok() ? *answer : answer.error());
    EXPECT_EQ(answer.ok() ? *answer : answer.error(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WarningBeforeTheAnswer,
    ::testing::Values(WarnedStop{"stopped", json::object(), true, "Stopped service Agent"},
                      WarnedStop{"running_again", {{"restarts", true}}, false,
                                 "Failed to stop service Agent: it is still running"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CloseService, AScriptThatGivesNoAnswerIsAnError) {
    add_service("Agent");
    // A failing script's standard-error text is appended to the error after a colon.
    set_fault("powershell", {{"mode", "fail"}, {"stderr", "Stop-Service : boom"}});
    const auto answer = close_service(platform(), "Agent");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Failed to stop service Agent: Stop-Service : boom");
}

TEST_F(CloseService, PowerShellThatCannotStartIsTheError) {
    set_fault("powershell", "missing");
    const auto answer = close_service(platform(), "agent");
    ASSERT_FALSE(answer.ok());
    // Only the system message is checked, not the rest of the error's wording.
    EXPECT_NE(answer.error().find("No such file or directory"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace orlix::testing
