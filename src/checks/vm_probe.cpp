/*
 * Decides whether this machine is a guest from PowerShell output, CPUID registers and driver
 * files, each matched against a table from vm_tables.h. check_is_vm chains the four tests with ||,
 * so a later test runs only after every earlier one has missed. The text tests lower-case the
 * whole output and look for plain substrings. The CPUID test turns the vendor leaf's registers
 * into text and matches signatures case-sensitively.
 */
#include "vm_probe.h"

#include <algorithm>

#include "text/text.h"
#include "vm_scripts.h"
#include "vm_tables.h"

namespace orlix::checks {
namespace {

// Only the output is lowered; the table words are compared as they stand.
template <std::size_t N>
bool lowered_output_contains_any(std::string_view standard_output, const std::array<std::string_view, N>& words) {
    const std::string lowered = text::to_lower(standard_output);
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

// A script that cannot run is no hit; its exit status is not looked at.
template <class Test>
bool script_output_hits(Platform& platform, std::string_view script, std::chrono::milliseconds deadline, Test test) {
    // run.ok() alone gates the test, so a script that prints a match and then exits with other
    // than 0 still counts as a hit.
    const auto run = platform::run_powershell(platform, std::string(script), deadline);
    return run.ok() && test(run->standard_output);
}

// Appends the least significant byte first: 0x64636261 appends 0x61, 0x62, 0x63 and 0x64.
void append_register_bytes(std::string& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Trims NULs at both ends only, and NULs inside stay. An empty or all-NUL text gives an empty
// view.
std::string_view strip_nuls(std::string_view text) {
    const auto first = text.find_first_not_of('\0');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of('\0');
    return text.substr(first, last - first + 1);
}

}  // namespace

bool model_names_virtual_machine(std::string_view standard_output) {
    return lowered_output_contains_any(standard_output, MODEL_VM_WORDS);
}

bool serial_names_virtual_machine(std::string_view standard_output) {
    return lowered_output_contains_any(standard_output, BIOS_SERIAL_VM_WORDS);
}

// Joins twelve bytes, EBX then ECX then EDX. Lossy decoding means that bytes which are not valid
// UTF-8 never make the test fail.
std::string hypervisor_vendor_text(const platform::CpuidRegisters& vendor_leaf) {
    std::string bytes;
    append_register_bytes(bytes, vendor_leaf.ebx);
    append_register_bytes(bytes, vendor_leaf.ecx);
    append_register_bytes(bytes, vendor_leaf.edx);
    const std::string decoded = text::decode_utf8_lossy(bytes);
    return std::string(text::trim(strip_nuls(decoded)));
}

bool cpu_reports_guest_hypervisor(platform::Cpu& cpu) {
    // The vendor leaf is read only when leaf 1 sets the hypervisor-present bit in ECX.
    if ((cpu.cpuid(kCpuidFeatureLeaf, 0).ecx & kCpuidHypervisorPresentBit) == 0) return false;
    const std::string vendor = hypervisor_vendor_text(cpu.cpuid(kCpuidHypervisorVendorLeaf, 0));
    return std::any_of(HYPERVISOR_VENDOR_SIGNATURES.begin(), HYPERVISOR_VENDOR_SIGNATURES.end(),
                       [&](std::string_view signature) { return vendor.find(signature) != std::string::npos; });
}

// The Windows directory comes from the system, not from %SystemRoot%: the
// candidate sets the environment, and a SystemRoot pointed at an empty
// folder would hide the guest drivers.
std::string guest_drivers_folder(Platform& platform) {
    // C:\Windows is assumed when the system cannot give the Windows folder.
    const std::string windows = platform.folders().path(platform::KnownFolder::Windows).value_or("C:\\Windows");
    return windows + "\\System32\\drivers";
}

bool guest_driver_present(Platform& platform) {
    const std::string folder = guest_drivers_folder(platform);
    // The search stops at the first file whose metadata can be read.
    return std::any_of(GUEST_DRIVER_FILES.begin(), GUEST_DRIVER_FILES.end(), [&](std::string_view file) {
        return platform.files().metadata_readable(folder + "\\" + std::string(file));
    });
}

bool check_is_vm(Platform& platform, std::chrono::milliseconds deadline) {
    return script_output_hits(platform, kComputerModelScript, deadline, model_names_virtual_machine) ||
           script_output_hits(platform, kBiosSerialScript, deadline, serial_names_virtual_machine) ||
           cpu_reports_guest_hypervisor(platform.cpu()) || guest_driver_present(platform);
}

}  // namespace orlix::checks
