// The executable the service scan reads from a service's path name, through
// the real runner and the fake PowerShell. The PowerShell script check runs
// the same table through the script itself under PowerShell.

#include <gtest/gtest.h>

#include "powershell_quoting.h"
#include "service_rows.h"
#include "service_path_cases.h"
#include "service_scripts.h"
#include "sim_machine_fixture.h"

namespace orlix::testing {
namespace {

using nlohmann::json;

class ServiceExecutable : public SimMachineTest, public ::testing::WithParamInterface<ServicePathCase> {};

TEST_P(ServiceExecutable, IsReadFromThePathName) {
    const ServicePathCase& c = GetParam();
    change_machine([&](json& m) {
        m["services"] = json::array({{{"name", "Probe"}, {"display_name", "Probe"}, {"path_name", c.path_name},
                                      {"state", "Running"}}});
    });
    const auto run = platform::run_powershell(platform(), service_script({}));
    ASSERT_TRUE(run.ok()) << run.error();
    const auto rows = parse_service_rows(run->standard_output);
    if (std::string(c.executable).empty()) {
        EXPECT_TRUE(rows.empty());
        return;
    }
    ASSERT_EQ(rows.size(), 1u) << run->standard_output;
    EXPECT_EQ(rows[0].executable_path, c.executable);
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceExecutable, ::testing::ValuesIn(kServicePathCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace orlix::testing
