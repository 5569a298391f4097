#pragma once
// What marks a virtual machine: words in the computer's model, manufacturer
// and BIOS serial number, hypervisor vendor signatures reported by CPUID, and
// the driver files that virtualisation products install into a guest. Each
// table is tested in its own order, and the first hit ends the probe.

#include <array>
#include <cstdint>
#include <string_view>

namespace orlix::checks {

// Lower case; plain substrings, no word boundaries.
inline constexpr std::array<std::string_view, 9> MODEL_VM_WORDS = {
    "vmware", "virtual machine", "virtualbox", "vbox", "qemu", "xen", "bhyve", "kvm", "parallels",
};

// The words that also stand in BIOS serial numbers. The short or generic ones
// ("xen", "kvm", ...) would match ordinary serials.
inline constexpr std::array<std::string_view, 5> BIOS_SERIAL_VM_WORDS = {
    "vmware", "virtualbox", "vbox", "qemu", "parallels",
};

// Matched case-sensitively inside the stripped vendor text. Hyper-V's own
// signature is deliberately absent: a physical host with virtualisation-based
// security reports it too.
inline constexpr std::array<std::string_view, 7> HYPERVISOR_VENDOR_SIGNATURES = {
    "VMwareVMware", "VBoxVBoxVBox", "KVMKVMKVM", "XenVMMXenVMM", "prl hyperv", "TCGTCGTCGTCG", "bhyve bhyve",
};

// Looked for in the Windows directory's System32\drivers folder.
inline constexpr std::array<std::string_view, 10> GUEST_DRIVER_FILES = {
    "VBoxGuest.sys", "VBoxMouse.sys", "VBoxSF.sys", "VBoxVideo.sys",  "vmhgfs.sys",
    "vmmemctl.sys",  "vmmouse.sys",   "vmci.sys",   "vmusbmouse.sys", "vm3dmp.sys",
};

// The host processes of running VirtualBox and VMware guests, lower case with
// the extension. The VirtualBox manager (VirtualBox.exe) runs no guest and is
// left alone.
inline constexpr std::array<std::string_view, 3> VM_HOST_PROCESSES = {
    "virtualboxvm.exe",
    "vboxheadless.exe",
    "vmware-vmx.exe",
};

// CPUID leaves of the hypervisor test and the hypervisor-present bit.
inline constexpr std::uint32_t kCpuidFeatureLeaf = 0x1;
inline constexpr std::uint32_t kCpuidHypervisorPresentBit = 1u << 31;  // in ECX of leaf 1
inline constexpr std::uint32_t kCpuidHypervisorVendorLeaf = 0x40000000;

}  // namespace orlix::checks
