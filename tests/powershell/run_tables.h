#pragma once
// The tables of machines the runnable scripts are run on: each script under
// PowerShell with stand-ins for the Windows-only cmdlets, and the fake
// PowerShell for the same machine. Outside text appears here as data the
// scripts read at run time (names, paths, version names, signer subjects).

#include <vector>

#include "script_catalogue.h"

namespace orlix::testing {

std::vector<RunCase> tooling_probe_runs();
std::vector<RunCase> chassis_runs();
std::vector<RunCase> usb_scan_runs(bool laptop);
std::vector<RunCase> camera_runs();
std::vector<RunCase> computer_model_runs();
std::vector<RunCase> bios_serial_runs();
std::vector<RunCase> hyperv_guest_runs();
std::vector<RunCase> windowed_process_runs();
std::vector<RunCase> signature_batch_runs();
std::vector<RunCase> version_name_batch_runs();
std::vector<RunCase> service_list_runs();
std::vector<RunCase> signer_runs();

}  // namespace orlix::testing
