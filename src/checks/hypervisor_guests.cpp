/*
 * Answers and acts on virtual machines through child processes under the given deadline:
 * PowerShell scripts for Hyper-V and its service, a process snapshot to find VirtualBox and VMware
 * host processes, and taskkill to end them. The queries turn a failed run into false.
 */
#include "hypervisor_guests.h"

#include <algorithm>

#include "platform/powershell_warnings.h"
#include "text/text.h"
#include "vm_scripts.h"
#include "vm_tables.h"

namespace orlix::checks {

bool hyperv_answer_is_true(std::string_view standard_output) {
    // Warning lines are dropped before trimming, so a PowerShell warning printed ahead of True
    // still counts as true.
    return text::equals_ignore_ascii_case(text::trim(platform::without_warning_lines(standard_output)), "true");
}

bool is_vm_host_process(std::string_view image_name) {
    const std::string lowered = text::to_lower(image_name);
    // The match is exact on the lower-cased name, so VM_HOST_PROCESSES entries match only as
    // lower-case strings.
    return std::find(VM_HOST_PROCESSES.begin(), VM_HOST_PROCESSES.end(), lowered) != VM_HOST_PROCESSES.end();
}

bool hyperv_vms_running(Platform& platform, std::chrono::milliseconds deadline) {
    const auto run = platform::run_powershell(platform, std::string(kHyperVGuestsRunningScript), deadline);
    // A run that fails gives false; the exit status is not checked here, only the printed answer.
    return run.ok() && hyperv_answer_is_true(run->standard_output);
}

bool vm_processes_running(Platform& platform) {
    const auto processes = platform.processes().snapshot();
    return std::any_of(processes.begin(), processes.end(),
                       [](const platform::ProcessInfo& process) { return is_vm_host_process(process.name); });
}

void kill_vm_processes(Platform& platform, std::chrono::milliseconds deadline) {
    for (const auto image : VM_HOST_PROCESSES) {
        (void)platform::run_tool(platform, platform::Tool::Taskkill, {"/F", "/IM", std::string(image)}, deadline);
    }
}

void stop_hyperv_service(Platform& platform, std::chrono::milliseconds deadline) {
    (void)platform::run_powershell(platform, std::string(kStopHyperVServiceScript), deadline);
}

Status start_hyperv_service(Platform& platform, std::chrono::milliseconds deadline) {
    const auto run = platform::run_powershell(platform, std::string(kStartHyperVServiceScript), deadline);
    if (!run) return Error{run.error()};
    if (!run->exited_with(0)) return Error{platform::failed_run_text(platform::Tool::PowerShell, *run)};
    return ok_status();
}

}  // namespace orlix::checks
