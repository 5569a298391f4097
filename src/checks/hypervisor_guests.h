#pragma once
// The blocking operations on virtual machines running on this machine:
// Hyper-V guests (asked of Hyper-V through PowerShell), the host processes of
// VirtualBox and VMware guests, and the Hyper-V management service "vmms".
// Apart from the service start, none fails: a tool that cannot run, or a
// script that fails inside PowerShell, gives the negative answer or does
// nothing.

#include <chrono>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"

namespace orlix::checks {

using platform::Platform;

// Whether Hyper-V reports at least one guest in the state Running.
bool hyperv_vms_running(Platform& platform, std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// Whether a VirtualBox or VMware guest's host process runs.
bool vm_processes_running(Platform& platform);

// Force-ends the three host processes by image name, one taskkill each,
// whatever each outcome.
void kill_vm_processes(Platform& platform, std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// Stop-Service of "vmms"; every outcome is ignored.
void stop_hyperv_service(Platform& platform, std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// Start-Service of "vmms". Its error is silenced in the output but not in the
// exit status: a PowerShell that cannot run, or one that exits with other
// than 0, is an error, so that the restore record keeps the entry.
Status start_hyperv_service(Platform& platform, std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// The parts, for tests and reuse.

// True exactly when the output, its warning lines left out and white space
// stripped, is "true" in any ASCII case (PowerShell prints True).
bool hyperv_answer_is_true(std::string_view standard_output);

// Whether the image name, lower-cased, is one of the guest host processes.
bool is_vm_host_process(std::string_view image_name);

}  // namespace orlix::checks
