/*
 * Tests the virtual-machine probe against a simulated machine, first through its pure helpers and
 * then through check_is_vm as a whole. The helpers judge model text, BIOS serial text and the
 * hypervisor vendor string read from CPUID, and the table tests fix which words count and how the
 * vendor bytes are cleaned. The fixture tests edit the machine's JSON (model, manufacturer,
 * serial, CPUID leaves, files, Windows folder, tool faults) and check the verdict. They also count
 * PowerShell scripts in some cases, showing that a model hit ends the probe after one script and
 * that failing or missing PowerShell is no hit. The processor and driver checks still decide
 * without it.
 */
#include "checks/vm_probe.h"

#include <cstring>

#include "platform/sim/machine_model.h"
#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using nlohmann::json;
using testing::SimMachineTest;

// The three vendor registers holding these 12 bytes, least significant first.
platform::CpuidRegisters vendor_registers(std::string_view bytes) {
    // Zero-filled, so text shorter than 12 bytes is padded with NULs and longer text is cut at 12.
    char padded[12] = {};
    std::memcpy(padded, bytes.data(), std::min<std::size_t>(bytes.size(), 12));
    // Walks from the highest byte down, shifting left each time, so padded[at] lands in bits 0-7
    // and padded[at + 3] in bits 24-31. For example "KVMK" packs to 0x4B4D564B. The result is eax
    // 0, then ebx, ecx and edx from bytes 0-3, 4-7 and 8-11.
    auto word = [&](int at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(padded[at + i]);
        return value;
    };
    return {0, word(0), word(4), word(8)};
}

// Writes 0x plus eight upper-case hex digits, the text form set_cpu stores back into the CPUID
// table; 16 bytes hold the 10 characters and the terminator.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// One row: the text handed to a detector and whether that detector must report a virtual machine.
struct TextCase {
    std::string text;
    bool hit;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << json(c.text).dump() << (c.hit ? " hits" : " misses"); }

class ModelWords : public ::testing::TestWithParam<TextCase> {};
TEST_P(ModelWords, AreLowerCasedSubstringsOfTheWholeOutput) {
    EXPECT_EQ(model_names_virtual_machine(GetParam().text), GetParam().hit);
}
// Matching is a plain substring test on the whole text, so a vendor word inside an unrelated model
// name still hits. The two words of the phrase split across the model and manufacturer fields by
// the bar do not, and empty text never hits.
INSTANTIATE_TEST_SUITE_P(Table, ModelWords,
                         ::testing::Values(TextCase{"Virtual Machine|Microsoft Corporation\r\n", true},
                                           TextCase{"VMware7,1|VMware, Inc.\r\n", true},
                                           TextCase{"VirtualBox|innotek GmbH\r\n", true},
                                           TextCase{"Standard PC (Q35 + ICH9, 2009)|QEMU\r\n", true},
                                           TextCase{"HVM domU|Xen\r\n", true},
                                           TextCase{"ProLiant Xenon|HPE\r\n", true},  // plain substring
                                           TextCase{"BHYVE|FreeBSD\r\n", true}, TextCase{"Thinkvmx|KVMcorp\r\n", true},
                                           TextCase{"Parallels Virtual Platform|Parallels Software\r\n", true},
                                           TextCase{"Latitude 7440|Dell Inc.\r\n", false},
                                           TextCase{"Virtual|Machine\r\n", false}, TextCase{"", false}));

class SerialWords : public ::testing::TestWithParam<TextCase> {};
TEST_P(SerialWords, AreTheFiveProductNamesOnly) {
    EXPECT_EQ(serial_names_virtual_machine(GetParam().text), GetParam().hit);
}
// Several words that hit in model text, and the phrase itself, must miss in a serial, as must a
// serial-looking code with no product word.
INSTANTIATE_TEST_SUITE_P(Table, SerialWords,
                         ::testing::Values(TextCase{"VMware-56 4d 1a 2b\r\n", true},
                                           TextCase{"VirtualBox-7e3a\r\n", true}, TextCase{"0VBOX12\r\n", true},
                                           TextCase{"QEMU-0001\r\n", true}, TextCase{"Parallels-12 34\r\n", true},
                                           TextCase{"XEN-1234\r\n", false}, TextCase{"KVM0001\r\n", false},
                                           TextCase{"bhyve-1\r\n", false}, TextCase{"Virtual Machine 1\r\n", false},
                                           TextCase{"7XK2Q93\r\n", false}));

// The 12 raw bytes spread over the three vendor registers, and the text the vendor reader must
// make of them.
struct VendorCase {
    std::string bytes;
    std::string vendor;
};

void PrintTo(const VendorCase& c, std::ostream* out) { *out << json(c.vendor).dump(); }

class VendorText : public ::testing::TestWithParam<VendorCase> {};
TEST_P(VendorText, IsStrippedOfNulsThenWhiteSpace) {
    EXPECT_EQ(hypervisor_vendor_text(vendor_registers(GetParam().bytes)), GetParam().vendor);
}
// Rows built with std::string(ptr, 12) keep embedded NULs that a plain literal would end at. The
// NUL, space, three letters, space and eight NULs row must come out as the three letters alone.
// That only works if NULs go before white space is trimmed, since a leading NUL is not white
// space. An invalid byte comes back as the three-byte UTF-8 replacement character.
INSTANTIATE_TEST_SUITE_P(Table, VendorText,
                         ::testing::Values(VendorCase{std::string("KVMKVMKVM\0\0\0", 12), "KVMKVMKVM"},
                                           VendorCase{"prl hyperv  ", "prl hyperv"},
                                           VendorCase{"bhyve bhyve ", "bhyve bhyve"},
                                           VendorCase{"Microsoft Hv", "Microsoft Hv"},
                                           VendorCase{std::string("\0 TCG \0\0\0\0\0\0\0", 12), "TCG"},
                                           VendorCase{"VBoxVBo\xff"
                                                      "xVBo",
                                                      "VBoxVBo\xEF\xBF\xBDxVBo"},
                                           VendorCase{std::string(12, '\0'), ""}));

class VmProbeTest : public SimMachineTest {
protected:
    // Sets or clears the top ECX bit of leaf 1, the present bit the test name refers to, and keeps
    // the other bits: an ECX of 0x00000001 becomes 0x80000001 when set. It then replaces leaf
    // 0x40000000 with the vendor packed by vendor_registers.
    void set_cpu(bool hypervisor_bit, std::string_view vendor) {
        change_machine([&](json& m) {
            auto& leaf1 = m["cpuid"]["0x00000001"];
            // read_u32 parses the stored hex text and is dereferenced unchecked, so the machine
            // must already hold leaf 1 ECX as valid hex.
            const std::uint32_t ecx = *sim::read_u32(leaf1["ecx"]);
            leaf1["ecx"] = hex(hypervisor_bit ? (ecx | 0x80000000u) : (ecx & 0x7FFFFFFFu));
            const auto vendor_leaf = vendor_registers(vendor);
            m["cpuid"]["0x40000000"] = {{"eax", "0x40000006"},
                                        {"ebx", hex(vendor_leaf.ebx)},
                                        {"ecx", hex(vendor_leaf.ecx)},
                                        {"edx", hex(vendor_leaf.edx)}};
        });
    }

    // Appends an entry to the simulated file list; type defaults to a plain file, and one test
    // passes folder to show the entry kind does not matter.
    void add_file(const std::string& path, const std::string& type = "file") {
        change_machine([&](json& m) { m["files"].push_back({{"path", path}, {"type", type}}); });
    }

    // Counts PowerShell entries in the call log, to tell how many scripts the probe ran.
    std::size_t powershell_calls() {
        const auto log = calls();
        return std::count_if(log.begin(), log.end(), [](const json& c) { return c["tool"] == "powershell"; });
    }
};

TEST_F(VmProbeTest, TheCleanLaptopIsNoVirtualMachineAfterAllFourTests) {
    EXPECT_FALSE(check_is_vm(platform()));
    // Nothing matches on the unmodified machine and two scripts run, against one when the model
    // alone already hits.
    EXPECT_EQ(powershell_calls(), 2u);
}

TEST_F(VmProbeTest, AHyperVGuestIsFoundByItsModelWithOneScript) {
    change_machine([](json& m) {
        m["computer"]["model"] = "Virtual Machine";
        m["computer"]["manufacturer"] = "Microsoft Corporation";
    });
    EXPECT_TRUE(check_is_vm(platform()));
    EXPECT_EQ(powershell_calls(), 1u);
}

// The second serial holds a word that hits in model text but not in serial text, so that call must
// miss.
TEST_F(VmProbeTest, TheBiosSerialCountsForProductNamesOnly) {
    change_machine([](json& m) { m["computer"]["bios_serial"] = "VMware-56 4d 1a"; });
    EXPECT_TRUE(check_is_vm(platform()));

    change_machine([](json& m) { m["computer"]["bios_serial"] = "KVM-0001"; });
    EXPECT_FALSE(check_is_vm(platform()));
}

// Each set_cpu call replaces the previous CPUID setup. A guest vendor behind the set bit hits, the
// signature named in the comment below does not, and a known vendor with the bit cleared is
// ignored.
TEST_F(VmProbeTest, CpuidCountsOnlyAKnownGuestVendorBehindThePresentBit) {
    set_cpu(true, "KVMKVMKVM");
    EXPECT_TRUE(check_is_vm(platform()));

    // Hyper-V's own signature: a guest, or a host with virtualisation-based security.
    set_cpu(true, "Microsoft Hv");
    EXPECT_FALSE(check_is_vm(platform()));

    set_cpu(false, "VMwareVMware");
    EXPECT_FALSE(check_is_vm(platform()));
}

TEST_F(VmProbeTest, AnyGuestDriverEntryInTheWindowsDriversFolderIsAHit) {
    add_file("C:\\Windows\\System32\\drivers\\vmci.sys", "folder");
    EXPECT_TRUE(check_is_vm(platform()));
}

TEST_F(VmProbeTest, ADriverWhoseMetadataCannotBeReadIsNoHit) {
    change_machine([](json& m) {
        m["files"].push_back({{"path", "C:\\Windows\\System32\\drivers\\VBoxGuest.sys"}, {"denied", true}});
    });
    EXPECT_FALSE(check_is_vm(platform()));
}

// Moving the Windows folder to D:\Win hides the driver under C:\Windows; a driver under the new
// folder's System32\drivers is found.
TEST_F(VmProbeTest, OnlyTheSystemsWindowsFolderIsSearched) {
    add_file("C:\\Windows\\System32\\drivers\\VBoxMouse.sys");
    change_machine([](json& m) { m["folders"]["windows"] = "D:\\Win"; });
    EXPECT_FALSE(check_is_vm(platform()));

    add_file("D:\\Win\\System32\\drivers\\vm3dmp.sys");
    EXPECT_TRUE(check_is_vm(platform()));
}

// With PowerShell missing the model is never read, so a virtual-machine model alone is no hit
// until a guest driver file appears.
TEST_F(VmProbeTest, WithoutPowerShellTheProcessorAndDriversStillCount) {
    set_fault("powershell", "missing");
    change_machine([](json& m) { m["computer"]["model"] = "VirtualBox"; });
    EXPECT_FALSE(check_is_vm(platform()));

    add_file("C:\\Windows\\System32\\drivers\\VBoxGuest.sys");
    EXPECT_TRUE(check_is_vm(platform()));
}

TEST_F(VmProbeTest, AFailingWmiQueryIsNoHit) {
    change_machine([](json& m) { m["computer"]["model"] = "VirtualBox"; });
    // The failing query's error text contains a product word, and that text must not be read as
    // model output.
    set_fault("powershell",
              {{"mode", "fail"}, {"match", "Win32_ComputerSystem"}, {"stderr", "Get-CimInstance : VirtualBox"}});
    EXPECT_FALSE(check_is_vm(platform()));
}

}  // namespace
}  // namespace orlix::checks
