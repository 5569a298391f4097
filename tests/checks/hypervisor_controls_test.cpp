/*
 * Tests the Hyper-V and guest-host checks and controls: first hyperv_answer_is_true and
 * is_vm_host_process through tables, then the check, enforce, disable and restore calls on a
 * simulated machine. Results are judged by the vmms service state, the running processes and the
 * recorded tool calls. disable_hypervisor writes into the fixture's SavedSwitchState whether it
 * stopped vmms, and restore_hypervisor starts vmms only from that record and only once.
 * enforce_hypervisor_off stops the service or kills processes without touching the record.
 * Failures of PowerShell or taskkill are passed over silently by check, enforce and disable, while
 * restore answers a failed start as an error.
 */
#include "checks/hypervisor_controls.h"

#include "checks/hypervisor_guests.h"
#include "platform/sim/machine_model.h"
#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using nlohmann::json;
using testing::SimMachineTest;

struct AnswerCase {
    std::string output;
    bool running;
};

// Dumping as JSON prints "\r\n" and the other control characters as escapes in the test output.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << json(c.output).dump(); }

class HyperVAnswer : public ::testing::TestWithParam<AnswerCase> {};
TEST_P(HyperVAnswer, IsTrueOnlyForTrueInAnyAsciiCase) {
    EXPECT_EQ(hyperv_answer_is_true(GetParam().output), GetParam().running);
}
// The answer comes from the lines left after those starting "WARNING:" are passed over. There must
// be exactly one such line, and trimmed of Unicode white space it must equal "true" in any ASCII
// case. Two True lines, "Truely" or an error message give false.
INSTANTIATE_TEST_SUITE_P(Table, HyperVAnswer,
                         ::testing::Values(AnswerCase{"True\r\n", true}, AnswerCase{"TRUE", true},
                                           AnswerCase{" \ttrue\u3000\n", true}, AnswerCase{"False\r\n", false},
                                           AnswerCase{"", false}, AnswerCase{"Truely\r\n", false},
                                           AnswerCase{"True\r\nTrue\r\n", false},
                                           AnswerCase{"WARNING: x\nTrue", true},
                                           AnswerCase{"WARNING: module loaded\r\nTrue\r\nWARNING: y\r\n", true},
                                           AnswerCase{"WARNING: x\r\nFalse\r\n", false},
                                           AnswerCase{"WARNING: True\r\n", false},
                                           AnswerCase{"Get-VM : The term 'Get-VM' is not recognized", false}));

// Only the guest host images match, in any case and with ".exe" required; the manager applications
// VirtualBox.exe and vmware.exe do not.
TEST(VmHostProcess, NamesTheGuestHostsInAnyCaseButNotTheManager) {
    EXPECT_TRUE(is_vm_host_process("VirtualBoxVM.exe"));
    EXPECT_TRUE(is_vm_host_process("VBOXHEADLESS.EXE"));
    EXPECT_TRUE(is_vm_host_process("vmware-vmx.exe"));
    EXPECT_FALSE(is_vm_host_process("VirtualBox.exe"));
    EXPECT_FALSE(is_vm_host_process("vmware.exe"));
    EXPECT_FALSE(is_vm_host_process("VirtualBoxVM"));
}

class HypervisorTest : public SimMachineTest {
protected:
    // A Hyper-V host with its management service in `vmms_state` and one
    // guest in `guest_state`.
    void set_hyperv(const std::string& guest_state, const std::string& vmms_state = "Running") {
        // The vmms entry is appended, so later tests reach it as services.back().
        change_machine([&](json& m) {
            m["hyperv"] = {{"module_available", true}, {"vms", {{{"name", "Win11 lab"}, {"state", guest_state}}}}};
            m["services"].push_back({{"name", "vmms"},
                                     {"display_name", "Hyper-V Virtual Machine Management"},
                                     {"path_name", "C:\\Windows\\system32\\vmms.exe"},
                                     {"state", vmms_state}});
        });
    }

    std::string vmms_state() {
        // Returns "" when the model has no vmms service.
        const json state = machine();
        for (const auto& service : state["services"]) {
            if (service["name"] == "vmms") return service["state"];
        }
        return "";
    }

    bool process_runs(const std::string& name) {
        const json state = machine();
        for (const auto& process : state["processes"]) {
            if (process["name"] == name) return true;
        }
        return false;
    }

    // Calls of a tool, or of the tool with an argument that contains `part`.
    std::size_t calls_of(const std::string& tool, const std::string& part = "") {
        // An empty part counts every call of the tool; otherwise a call counts once if any of its
        // arguments contains part.
        std::size_t count = 0;
        for (const auto& call : calls()) {
            if (call["tool"] != tool) continue;
            bool has_part = part.empty();
            for (const auto& argument : call["args"])
                has_part = has_part || argument.get<std::string>().find(part) != std::string::npos;
            count += has_part ? 1 : 0;
        }
        return count;
    }

    // Written by disable_hypervisor and read by restore_hypervisor; a fresh one for each test.
    SavedSwitchState saved_;
};

TEST_F(HypervisorTest, NoGuestsOnTheCleanLaptop) {
    EXPECT_FALSE(hyperv_vms_running(platform()));
    EXPECT_FALSE(vm_processes_running(platform()));
    EXPECT_FALSE(check_hypervisor_vms(platform()));
}

TEST_F(HypervisorTest, OnlyAGuestInTheStateRunningCounts) {
    set_hyperv("Running");
    EXPECT_TRUE(check_hypervisor_vms(platform()));

    change_machine([](json& m) { m["hyperv"]["vms"][0]["state"] = "Off"; });
    EXPECT_FALSE(check_hypervisor_vms(platform()));
}

TEST_F(HypervisorTest, AWarningBeforeTheAnswerHidesNoGuest) {
    set_hyperv("Running");
    // match limits the injected warning line to scripts that hold Get-VM, and the guest is still
    // seen past it.
    set_fault("powershell", {{"mode", "stdout"}, {"stdout", "WARNING: x\r\n"}, {"match", "Get-VM"}});
    EXPECT_TRUE(hyperv_vms_running(platform()));
    EXPECT_TRUE(check_hypervisor_vms(platform()));
}

TEST_F(HypervisorTest, GuestHostProcessesAreFoundInAnyCase) {
    // VirtualBox.exe is the manager, not a guest host, so on its own it gives false.
    add_process(7100, "VirtualBox.exe");
    EXPECT_FALSE(check_hypervisor_vms(platform()));
    add_process(7101, "VirtualBoxVM.EXE");
    EXPECT_TRUE(check_hypervisor_vms(platform()));
}

TEST_F(HypervisorTest, GuestsAreNotSeenWhileTheManagementServiceIsStopped) {
    // A guest is Running in the model, yet none is listed while vmms is stopped.
    set_hyperv("Running", "Stopped");
    EXPECT_FALSE(hyperv_vms_running(platform()));
}

TEST_F(HypervisorTest, EnforceStopsTheServiceForHyperVGuestsAndKillsNothing) {
    set_hyperv("Running");
    EXPECT_TRUE(enforce_hypervisor_off(platform()));
    EXPECT_EQ(vmms_state(), "Stopped");
    EXPECT_EQ(calls_of("taskkill"), 0u);
}

TEST_F(HypervisorTest, EnforceKillsTheGuestProcessesAndLeavesTheServiceAlone) {
    set_hyperv("Off");
    add_process(7100, "VirtualBox.exe");
    add_process(7101, "VirtualBoxVM.exe");
    add_process(7102, "vmware-vmx.exe");
    EXPECT_TRUE(enforce_hypervisor_off(platform()));
    EXPECT_FALSE(process_runs("VirtualBoxVM.exe"));
    EXPECT_FALSE(process_runs("vmware-vmx.exe"));
    // The manager survives and both guest hosts are killed. With the Hyper-V guest Off, no
    // Stop-Service script runs.
    EXPECT_TRUE(process_runs("VirtualBox.exe"));
    EXPECT_EQ(vmms_state(), "Running");
    EXPECT_EQ(calls_of("powershell", "Stop-Service"), 0u);
}

TEST_F(HypervisorTest, EnforceDoesNothingWithoutGuests) {
    EXPECT_FALSE(enforce_hypervisor_off(platform()));
    EXPECT_EQ(calls_of("taskkill"), 0u);
    EXPECT_EQ(calls_of("powershell", "Stop-Service"), 0u);
}

TEST_F(HypervisorTest, DisableKillsUntestedStopsTheServiceAndRestoreStartsItOnce) {
    set_hyperv("Running");
    // The running Hyper-V guest makes disable stop vmms and record that it did.
    disable_hypervisor(platform(), saved_);
    EXPECT_EQ(calls_of("taskkill"), 3u);  // one per host image, none of which runs
    EXPECT_EQ(vmms_state(), "Stopped");

    restore_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Running");

    // vmms is stopped outside the controls; the second restore does not start it again, so
    // Start-Service ran once in all.
    change_machine([](json& m) { m["services"].back()["state"] = "Stopped"; });
    restore_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Stopped");
    EXPECT_EQ(calls_of("powershell", "Start-Service"), 1u);
}

TEST_F(HypervisorTest, DisableWithoutHyperVGuestsRecordsThatAndRestoreStartsNothing) {
    // No Hyper-V guest runs, so disable kills the guest host and records that it left vmms alone;
    // a later restore therefore starts nothing.
    set_hyperv("Off");
    add_process(7101, "VBoxHeadless.exe");
    disable_hypervisor(platform(), saved_);
    EXPECT_FALSE(process_runs("VBoxHeadless.exe"));
    EXPECT_EQ(vmms_state(), "Running");

    change_machine([](json& m) { m["services"].back()["state"] = "Stopped"; });
    restore_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Stopped");
    EXPECT_EQ(calls_of("powershell", "Start-Service"), 0u);
}

TEST_F(HypervisorTest, RestoreWithoutDisableStartsNothing) {
    // The record starts empty, so restore leaves the stopped service as it is.
    set_hyperv("Running", "Stopped");
    restore_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Stopped");
}

TEST_F(HypervisorTest, ASecondDisableRecordsWhatItSeesSoTheServiceStaysStopped) {
    set_hyperv("Running");
    disable_hypervisor(platform(), saved_);
    disable_hypervisor(platform(), saved_);  // the stopped service hides the guests
    restore_hypervisor(platform(), saved_);
    // The second disable saw no guests and overwrote the first record, so restore starts nothing.
    EXPECT_EQ(vmms_state(), "Stopped");
}

TEST_F(HypervisorTest, EnforceLeavesTheRecordOfDisableAlone) {
    set_hyperv("Running");
    disable_hypervisor(platform(), saved_);
    // vmms was restarted. enforce stops it again without writing the record, so restore still
    // starts it from disable's entry.
    change_machine([](json& m) { m["services"].back()["state"] = "Running"; });
    EXPECT_TRUE(enforce_hypervisor_off(platform()));
    EXPECT_EQ(vmms_state(), "Stopped");
    restore_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Running");
}

TEST_F(HypervisorTest, APoisonedRecordIsNeitherWrittenNorRestored) {
    set_hyperv("Running");
    // After poison(), disable still stops vmms but writes no record, and restore finds nothing to
    // start.
    saved_.poison();
    disable_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Stopped");
    restore_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Stopped");
}

TEST_F(HypervisorTest, WithoutPowerShellNoGuestIsSeenAndTheServiceIsLeftAlone) {
    set_hyperv("Running");
    // "missing" makes the powershell tool unable to start. No guest can be listed, so neither
    // enforce nor disable touches vmms.
    set_fault("powershell", "missing");
    EXPECT_FALSE(enforce_hypervisor_off(platform()));
    disable_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Running");
}

TEST_F(HypervisorTest, AServiceThatCannotBeStoppedFailsSilently) {
    set_hyperv("Running");
    // protected makes the simulated Stop-Service fail; enforce still answers true because it saw a
    // guest.
    change_machine([](json& m) { m["services"].back()["protected"] = true; });
    EXPECT_TRUE(enforce_hypervisor_off(platform()));
    EXPECT_EQ(vmms_state(), "Running");
}

TEST_F(HypervisorTest, ARestoreAnswersAServiceStartThatFailed) {
    set_hyperv("Running");
    disable_hypervisor(platform(), saved_);
    change_machine([](json& m) { m["services"].back()["protected"] = true; });
    // Unlike the other controls, restore answers a failed start as an error carrying PowerShell's
    // exit status.
    const auto refused = restore_hypervisor(platform(), saved_);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "powershell exited with status 1");
    EXPECT_EQ(vmms_state(), "Stopped");

    // A plain running vmms entry without protected, followed by a fresh disable, gives a record to
    // restore once more.
    change_machine([](json& m) { m["services"].back() = {{"name", "vmms"}, {"state", "Running"}}; });
    disable_hypervisor(platform(), saved_);
    EXPECT_EQ(vmms_state(), "Stopped");
    set_fault("powershell", "missing");
    const auto not_run = restore_hypervisor(platform(), saved_);
    ASSERT_FALSE(not_run.ok());
    // When PowerShell cannot start, the error is the system's text for a missing file.
    EXPECT_EQ(not_run.error(), "No such file or directory");
}

TEST_F(HypervisorTest, AFailingTaskkillIsIgnored) {
    add_process(7101, "vmware-vmx.exe");
    // taskkill fails on a protected process, yet enforce still answers true. With taskkill
    // missing, disable goes on without an error.
    change_machine([](json& m) { m["processes"].back()["protected"] = true; });
    EXPECT_TRUE(enforce_hypervisor_off(platform()));
    EXPECT_TRUE(process_runs("vmware-vmx.exe"));
    set_fault("taskkill", "missing");
    disable_hypervisor(platform(), saved_);
    EXPECT_TRUE(process_runs("vmware-vmx.exe"));
}

}  // namespace
}  // namespace orlix::checks
