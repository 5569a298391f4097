#pragma once
// Is this machine itself a virtual machine? Four tests, cheapest evidence
// first, stopping at the first hit: the computer's model and manufacturer,
// the BIOS serial number, the hypervisor vendor that CPUID reports, and the
// guest driver files of common virtualisation products. A test whose tool or
// system call fails counts as no hit; the probe never fails.
//
// check_is_vm is a task whose body runs on the blocking pool.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace orlix::checks {

using platform::Platform;

bool check_is_vm(Platform& platform, std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// The parts, for tests and reuse.

// Whether the whole model-and-manufacturer output, lower-cased, contains one
// of the virtual-machine words.
bool model_names_virtual_machine(std::string_view standard_output);

// Whether the BIOS serial output, lower-cased, contains one of the words
// that serial numbers are tested against.
bool serial_names_virtual_machine(std::string_view standard_output);

// The vendor text of CPUID leaf 0x40000000: the bytes of EBX, ECX and EDX
// (each least significant first) read as UTF-8, NULs and then white space
// stripped from both ends.
std::string hypervisor_vendor_text(const platform::CpuidRegisters& vendor_leaf);

// Whether CPUID reports a hypervisor whose vendor is a known guest's.
bool cpu_reports_guest_hypervisor(platform::Cpu& cpu);

// The drivers folder of the Windows directory, e.g. C:\Windows\System32\drivers.
std::string guest_drivers_folder(Platform& platform);

// Whether any guest driver file (or any entry of that name) exists there.
bool guest_driver_present(Platform& platform);

}  // namespace orlix::checks
