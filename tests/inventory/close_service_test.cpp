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
    void add_service(const std::string& name) {
        change_machine([&](json& m) {
            m["services"].push_back(
                {{"name", name}, {"display_name", name}, {"path_name", "C:\\Tools\\agent.exe"}, {"state", "Running"}});
        });
    }

    std::string state_of(const std::string& name) {
        const json services = machine()["services"];
        for (const auto& service : services) {
            if (service["name"] == name) return service["state"];
        }
        return "";
    }

    std::vector<std::string> powershell_scripts() {
        std::vector<std::string> scripts;
        for (const auto& call : calls()) {
            if (call["tool"] == "powershell") scripts.push_back(call["args"].back().get<std::string>());
        }
        return scripts;
    }
};

class InvalidServiceName : public CloseService, public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidServiceName, IsRefusedBeforeAnythingRuns) {
    const auto answer = close_service(platform(), GetParam());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Invalid service name");
    EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, InvalidServiceName,
                         ::testing::Values("..", "a..b", "..\\..\\x", "svc/x", "svc\\x", "/", "*", "Win*", "spool?r",
                                           "[a-z]gent"));

TEST_F(CloseService, StopsTheServiceByItsLowerCasedNameAndAnswersWithTheNameAsSent) {
    add_service("SpyAgent");
    EXPECT_EQ(*close_service(platform(), "SpyAgent"), "Stopped service SpyAgent");
    EXPECT_EQ(powershell_scripts(),
              std::vector<std::string>{"Stop-Service -Name 'spyagent' -Force -ErrorAction SilentlyContinue"});
    EXPECT_EQ(state_of("SpyAgent"), "Stopped");
}

TEST_F(CloseService, QuotesInTheNameAreDoubledInsideTheLiteral) {
    add_service("O'Brien\u2019s Agent");
    EXPECT_EQ(*close_service(platform(), "O'Brien\u2019s Agent"), "Stopped service O'Brien\u2019s Agent");
    EXPECT_EQ(powershell_scripts().at(0),
              "Stop-Service -Name 'o''brien\u2019\u2019s agent' -Force -ErrorAction SilentlyContinue");
    EXPECT_EQ(state_of("O'Brien\u2019s Agent"), "Stopped");
}

TEST_F(CloseService, CodeInTheNameStaysText) {
    add_service("agent");
    EXPECT_EQ(*close_service(platform(), "x'; Stop-Service agent; '"), "Stopped service x'; Stop-Service agent; '");
    EXPECT_EQ(state_of("agent"), "Running");
}

TEST_F(CloseService, AServiceThatDoesNotExistIsStillAnsweredAsStopped) {
    EXPECT_EQ(*close_service(platform(), "NoSuchService"), "Stopped service NoSuchService");
    EXPECT_EQ(powershell_scripts().size(), 1u);
}

TEST_F(CloseService, PowerShellThatCannotStartIsTheError) {
    set_fault("powershell", "missing");
    const auto answer = close_service(platform(), "agent");
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("No such file or directory"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace orlix::testing
