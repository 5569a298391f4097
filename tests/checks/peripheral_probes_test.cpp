/*
 * Tests the peripheral probes in two ways. parse_usb_scan_output and parse_camera_names are tested
 * as pure functions over the bar-separated lines the PowerShell scripts print.
 * check_unauthorized_usb, check_virtual_camera, block_unauthorized_usb and LaptopFlag run against
 * a simulated machine whose devices, disks, chassis and tool faults each test edits. On a laptop
 * the USB scan asks the chassis first and then runs the keyboard and device scripts in one
 * PowerShell child, while a desktop runs only the device script. The simulation records each
 * PowerShell call with its script as the last argument, so tests can check the order and count of
 * probes.
 */
#include "checks/peripheral_probes.h"

#include <algorithm>

#include "checks/peripheral_scripts.h"
#include "sim_machine_fixture.h"

namespace orlix::checks {
namespace {

using testing::SimMachineTest;
using Names = std::vector<std::string>;

// A probe's list; an error fails the test and reads as a list no probe gives.
Names listed(const Result<Names>& probed) {
    // EXPECT rather than ASSERT, so the test goes on; the marker list then carries the error text
    // into the comparison that fails.
    EXPECT_TRUE(probed.ok()) << probed.error();
    return probed.ok() ? *probed : Names{"(error) " + probed.error()};
}

struct OutputCase {
    const char* what;
    std::string output;
    Names answer;
};

// Prints the description for a failing parameter instead of the raw struct.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.what; }

class UsbScanOutput : public ::testing::TestWithParam<OutputCase> {};

// USB lines take the form "USB|class|name" or "USB|class|service|compatible IDs|name", and the
// name takes everything after its field, so bars stay in it. A line with one field after "USB|"
// uses that field as the name. Names are trimmed of Unicode white space and reported once,
// ignoring case, across keyboard and device lines alike. They are dropped when the table's benign
// or input names apply in any case, and the prefixes must be capital KBD or USB.
TEST_P(UsbScanOutput, GivesKeyboardsThenDevicesOncePerName) {
    EXPECT_EQ(parse_usb_scan_output(GetParam().output), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsbScanOutput,
    ::testing::Values(
        OutputCase{"HID keyboard behind a USB parent",
                   "KBD|HID\\VID_046D&PID_C31C&MI_00\\7&1|USB\\VID_046D&PID_C31C\\5&2|USB\\ROOT_HUB30\\4&3|Logitech K120\r\n",
                   {"External Keyboard: Logitech K120"}},
        OutputCase{"a type cover in any case",
                   "KBD|HID\\VID_045E&PID_09C0\\1|USB\\VID_045E&PID_09C0\\2||Microsoft SURFACE Type Cover\r\n",
                   {}},
        OutputCase{"internal and built-in keyboards",
                   "KBD|HID\\VID_1|USB\\VID_2||Internal Keyboard\r\nKBD|USB\\VID_3|||Built-In Keys\r\n", {}},
        OutputCase{"a keyboard not attached through USB", "KBD|ACPI\\DLLK0B1C\\4&1|ACPI\\PNP0A08\\0||Standard PS/2 Keyboard\r\n", {}},
        OutputCase{"the USB marker in lower case", "KBD|hid\\x|usb\\vid_046d&pid_c31c\\5||Keys\r\n", {"External Keyboard: Keys"}},
        OutputCase{"only three parts after KBD|", "KBD|USB\\VID_1|USB\\VID_2|Keys\r\n", {}},
        OutputCase{"a keyboard name holding a bar", "KBD|USB\\VID_1|||Keys | Pro\r\n", {"External Keyboard: Keys | Pro"}},
        OutputCase{"an empty keyboard name", "KBD|USB\\VID_1|||  \r\n", {}},
        OutputCase{"a mass-storage device", "USB|USB|USB Mass Storage Device\r\n", {"USB Mass Storage Device"}},
        OutputCase{"benign and input devices in any case",
                   "USB|USB|USB Composite Device\r\nUSB|USB|Generic USB Hub\r\nUSB|MEDIA|USB Audio Device\r\n"
                   "USB|USB|Gaming KEYBOARD receiver\r\nUSB|USB|Realtek Card Reader\r\n",
                   {}},
        OutputCase{"names differing only in case", "USB|USB|SanDisk Cruzer\r\nUSB|DiskDrive|SANDISK CRUZER\r\n",
                   {"SanDisk Cruzer"}},
        OutputCase{"a device line without a second bar", "USB|WPD\r\nUSB|mouse\r\n", {"WPD"}},
        OutputCase{"keyboards come first and share the seen names",
                   "KBD|USB\\VID_1|||Keys\r\nUSB|USB|Phone\r\nUSB|USB|keys\r\nKBD|USB\\VID_2|||Pad\r\n",
                   {"External Keyboard: Keys", "Phone", "External Keyboard: Pad"}},
        OutputCase{"short, unknown and lower-case prefixes", "KBD\r\nusb|USB|Phone\r\nXYZ|USB|Phone\r\n\r\n  \r\n", {}},
        OutputCase{"white space around lines and names", "  USB|USB|\u00a0Phone\u3000 \r\n", {"Phone"}},
        OutputCase{"service and compatible IDs before a name holding bars",
                   "USB|WPD|WUDFWpdMtp|USB\\Class_06&SubClass_01&Prot_01,USB\\Class_06|Pixel | 8 \r\n", {"Pixel | 8"}},
        OutputCase{"a stick whose name holds none of the words",
                   "USB|USB|USBSTOR|USB\\Class_08&SubClass_06&Prot_50,USB\\Class_08|USB-Massenspeichergerät\r\n",
                   {"USB-Massenspeichergerät"}},
        OutputCase{"near misses of the hub and composite markers",
                   "USB|USB|usbhubx|USB\\Class_090,USB\\COMPOSITE2,XUSB\\COMPOSITE|Gadget\r\n", {"Gadget"}},
        OutputCase{"the word tables still apply with the new fields", "USB|USB|USBSTOR||Generic USB Hub\r\n", {}}));

// Hubs and composite parents as Windows names them in other languages: known
// by their driver service or by their compatible IDs, either alone.
struct LocalisedCase {
    const char* language;
    std::string name;
    std::string service;
    std::string compatible_ids;
};

void PrintTo(const LocalisedCase& c, std::ostream* out) { *out << c.language << ": " << c.name << " / " << c.service; }

class LocalisedHubsAndCompositeDevices : public ::testing::TestWithParam<LocalisedCase> {};

TEST_P(LocalisedHubsAndCompositeDevices, AreNotReported) {
    const auto& c = GetParam();
    // The service and compatible IDs fill the fields before the name; either one alone must mark a
    // hub or composite parent.
    const std::string line = "USB|USB|" + c.service + "|" + c.compatible_ids + "|" + c.name + "\r\n";
    EXPECT_EQ(parse_usb_scan_output(line), Names{});
    // The same name with a mass-storage service and class is reported, so the localized name alone
    // never hides a device.
    EXPECT_EQ(parse_usb_scan_output("USB|USB|USBSTOR|USB\\Class_08|" + c.name + "\r\n"), Names{c.name})
        << "the name alone says nothing";
}

// Comma-separated, most specific ID first, as the scan lines carry them.
constexpr const char* kHubIds = "USB\\Class_09&SubClass_00&Prot_02,USB\\Class_09&SubClass_00,USB\\Class_09";
constexpr const char* kCompositeIds =
    "USB\\DevClass_00&SubClass_00&Prot_00,USB\\DevClass_00&SubClass_00,USB\\DevClass_00,USB\\COMPOSITE";

// Rows cover the service alone, the IDs alone and both, in mixed case: USBHUB3 or usbhub with
// Class_09 IDs for hubs, and usbccgp with COMPOSITE IDs for composite parents.
// "USB\DevClass_EF,usb\composite" is caught by its second ID.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalisedHubsAndCompositeDevices,
    ::testing::Values(LocalisedCase{"German", "Generischer USB-Hub", "USBHUB3", kHubIds},
                      LocalisedCase{"German", "Generischer USB-Hub", "usbhub", ""},
                      LocalisedCase{"German", "Generischer USB-Hub", "", "USB\\Class_09&SubClass_00&Prot_03"},
                      LocalisedCase{"German", "USB-Verbundgerät", "usbccgp", kCompositeIds},
                      LocalisedCase{"German", "USB-Verbundgerät", "", "USB\\COMPOSITE"},
                      LocalisedCase{"German", "USB-Verbundgerät", "USBCCGP", ""},
                      LocalisedCase{"French", "Concentrateur USB générique", "USBHUB3", kHubIds},
                      LocalisedCase{"French", "Concentrateur USB générique", "", "usb\\class_09"},
                      LocalisedCase{"French", "Périphérique USB composite", "usbccgp", kCompositeIds},
                      LocalisedCase{"French", "Périphérique USB composite", "", "USB\\DevClass_EF,usb\\composite"}));

class CameraOutput : public ::testing::TestWithParam<OutputCase> {};

// A name counts when it holds a virtual-camera word such as OBS or ndi and no real-camera word, in
// any ASCII case and even inside another word, so "Windigo Cam" counts. Names are trimmed and
// duplicates are kept.
TEST_P(CameraOutput, GivesVirtualCamerasUnlessARealCameraWordIsThere) {
    EXPECT_EQ(parse_camera_names(GetParam().output), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CameraOutput,
    ::testing::Values(OutputCase{"OBS in any case", "Integrated Webcam\nOBS VIRTUAL Camera\r\n", {"OBS VIRTUAL Camera"}},
                      OutputCase{"a real-camera word wins", "Integrated Camo Camera\nLogitech BRIO (virtualcam)\r\n", {}},
                      OutputCase{"ndi inside another word", "Windigo Cam\r\n", {"Windigo Cam"}},
                      OutputCase{"duplicates kept", "ManyCam Virtual Webcam\n ManyCam Virtual Webcam \r\n",
                                 {"ManyCam Virtual Webcam", "ManyCam Virtual Webcam"}},
                      OutputCase{"neither word", "USB2.0 HD UVC WebCam\r\n", {}},
                      OutputCase{"no cameras at all", "\r\n", {}}));

// The laptop script is the two texts joined, keyboard scan first, so one PowerShell child runs
// both.
TEST(UsbScanScript, LaptopsScanKeyboardsFirstInTheSameChild) {
    EXPECT_EQ(usb_scan_script(false), kUsbDeviceScanScript);
    EXPECT_EQ(usb_scan_script(true), std::string(kKeyboardScanScript) + std::string(kUsbDeviceScanScript));
}

class PeripheralProbesTest : public SimMachineTest {
protected:
    // New devices are OK and present, so the probes list them unless a test changes that; parent
    // is set only when one is given.
    void add_device(const std::string& id, const std::string& device_class, const std::string& name,
                    const std::string& parent = "") {
        change_machine([&](nlohmann::json& m) {
            nlohmann::json device = {{"instance_id", id}, {"class", device_class}, {"friendly_name", name},
                                     {"status", "OK"}, {"present", true}};
            if (!parent.empty()) device["parent"] = parent;
            m["pnp_devices"].push_back(device);
        });
    }
    // A stick is two records: a USB device that the scan lists and a USB disk whose volumes
    // block_unauthorized_usb ejects.
    void plug_usb_stick(const std::string& model, const nlohmann::json& volumes) {
        add_device("USB\\VID_0781&PID_5581\\4C530001", "USB", "USB Mass Storage Device");
        change_machine([&](nlohmann::json& m) {
            m["disks"].push_back({{"model", model}, {"interface_type", "USB"}, {"volumes", volumes}});
        });
    }
    void set_chassis(const nlohmann::json& types) {
        change_machine([&](nlohmann::json& m) { m["computer"]["chassis_types"] = types; });
    }
    // The scripts of the PowerShell calls in call order, each taken from the call's last argument.
    std::vector<std::string> powershell_scripts() {
        std::vector<std::string> scripts;
        for (const auto& call : calls())
            if (call["tool"] == "powershell") scripts.push_back(call["args"].back());
        return scripts;
    }

    // One flag serves all probes of a test, so once the chassis probe has answered it does not run
    // again.
    LaptopFlag laptop_;
};

TEST_F(PeripheralProbesTest, TheCompliantLaptopHasNothingToReport) {
    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)), Names{});
    EXPECT_EQ(listed(check_virtual_camera(platform())), Names{});
    EXPECT_EQ(block_unauthorized_usb(platform()), Names{});
    // The default machine is a laptop, and its one disk holds only C:, which the block leaves
    // alone.
    EXPECT_TRUE(laptop_.get(platform()));
    EXPECT_EQ(machine()["disks"][0]["volumes"], nlohmann::json::array({"C:"}));
}

TEST_F(PeripheralProbesTest, ALaptopReportsAnExternalKeyboardAndAStick) {
    // A keyboard under a composite device under a root hub. The composite parent is benign, so
    // only the keyboard and the stick are reported.
    add_device("USB\\VID_046D&PID_C31C\\5&2", "USB", "USB Composite Device", "USB\\ROOT_HUB30\\4&2F1E9B1&0&0");
    add_device("HID\\VID_046D&PID_C31C&MI_00\\7&1", "Keyboard", "Logitech K120", "USB\\VID_046D&PID_C31C\\5&2");
    plug_usb_stick("SanDisk Ultra USB Device", {"E:"});

    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)),
              (Names{"External Keyboard: Logitech K120", "USB Mass Storage Device"}));
    const auto scripts = powershell_scripts();
    ASSERT_EQ(scripts.size(), 2u);
    // The chassis comes first because the scan needs the laptop answer to pick its script.
    EXPECT_EQ(scripts[0], kChassisTypesScript);
    EXPECT_EQ(scripts[1], usb_scan_script(true));
}

TEST_F(PeripheralProbesTest, ADesktopNeverScansForKeyboards) {
    set_chassis({3});
    add_device("USB\\VID_046D&PID_C31C\\5&2", "Keyboard", "Logitech K120");
    plug_usb_stick("SanDisk Ultra USB Device", {"E:"});

    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)), Names{"USB Mass Storage Device"});
    // The desktop's last script is the device scan alone, and the keyboard is not reported.
    EXPECT_EQ(powershell_scripts().back(), kUsbDeviceScanScript);
}

// A German laptop: the webcam's composite parent and a hub answer to their
// driver services and compatible IDs, whatever they are called.
TEST_F(PeripheralProbesTest, AGermanLaptopReportsOnlyItsStick) {
    // The default composite device, renamed to its German name, and the new hub are known by their
    // service and compatible IDs. The stick, with service USBSTOR, is reported.
    change_machine([](nlohmann::json& m) {
        for (auto& device : m["pnp_devices"]) {
            if (device["friendly_name"] == "USB Composite Device") device["friendly_name"] = "USB-Verbundgerät";
        }
        m["pnp_devices"].push_back({{"instance_id", "USB\\VID_05E3&PID_0610\\6&1"},
                                    {"class", "USB"},
                                    {"friendly_name", "Generischer USB-Hub"},
                                    {"service", "USBHUB3"},
                                    {"compatible_ids", {"USB\\Class_09&SubClass_00&Prot_02", "USB\\Class_09"}}});
        m["pnp_devices"].push_back({{"instance_id", "USB\\VID_0781&PID_5581\\4C53"},
                                    {"class", "USB"},
                                    {"friendly_name", "USB-Massenspeichergerät"},
                                    {"service", "USBSTOR"},
                                    {"compatible_ids", {"USB\\Class_08&SubClass_06&Prot_50", "USB\\Class_08"}}});
    });
    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)), Names{"USB-Massenspeichergerät"});
}

// Text from the machine cannot move the fields of a line: bars and commas in
// the fields before the name, and line breaks in every field, become blanks.
TEST_F(PeripheralProbesTest, MachineTextCannotMoveTheFields) {
    change_machine([](nlohmann::json& m) {
        m["pnp_devices"].push_back({{"instance_id", "USB\\VID_1234&PID_0001\\1"},
                                    {"class", "USB|usbccgp|USB\\COMPOSITE"},
                                    {"friendly_name", "Rubber Duck"},
                                    {"service", "dev|USBHUB3"},
                                    {"compatible_ids", {"USB\\COMPO,SITE", "USB\\Class_03|USB\\COMPOSITE"}}});
        m["pnp_devices"].push_back({{"instance_id", "USB\\VID_1234&PID_0002\\2"},
                                    {"class", "USB"},
                                    {"friendly_name", "Stick\r\nUSB|USB|usbhub|USB\\Class_09|Hub"},
                                    {"service", "USBSTOR\r\n"},
                                    {"compatible_ids", {"USB\\Class_08\nUSB\\Class_09"}}});
    });
    // Bars in the class and service become blanks, so "Rubber Duck" is not taken for a composite
    // parent. The CR LF in the second name become two blanks, so the text after them stays inside
    // that one name.
    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)),
              (Names{"Rubber Duck", "Stick  USB|USB|usbhub|USB\\Class_09|Hub"}));
}

TEST_F(PeripheralProbesTest, AbsentAndFailedDevicesAreNotListed) {
    add_device("USB\\VID_0781&PID_5581\\1", "USB", "Absent Stick");
    add_device("USB\\VID_0781&PID_5581\\2", "USB", "Broken Stick");
    change_machine([](nlohmann::json& m) {
        auto& devices = m["pnp_devices"];
        // Two entries are changed from the back, one made absent and one put in status Error;
        // neither is listed.
        devices[devices.size() - 2]["present"] = false;
        devices[devices.size() - 1]["status"] = "Error";
    });
    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)), Names{});
}

TEST_F(PeripheralProbesTest, EjectsEveryVolumeOfEveryUsbDiskAndNoOtherDisk) {
    plug_usb_stick("SanDisk Ultra USB Device", {"E:", "F:"});
    // One entry per volume of the USB disk, in volume order; disk 0 keeps C:.
    EXPECT_EQ(block_unauthorized_usb(platform()),
              (Names{"Ejected E: (SanDisk Ultra USB Device)", "Ejected F: (SanDisk Ultra USB Device)"}));
    const auto disks = machine()["disks"];
    EXPECT_EQ(disks[0]["volumes"], nlohmann::json::array({"C:"}));
    EXPECT_EQ(disks[1]["volumes"], nlohmann::json::array());
    EXPECT_EQ(block_unauthorized_usb(platform()), Names{});  // nothing left to eject
}

TEST_F(PeripheralProbesTest, ANameOutsideTheConsolesCodePageArrivesIntact) {
    // PowerShell writes in the console's code page unless told otherwise;
    // the simulated one, like a Western European Windows, has code page 1252.
    const std::string name = "OBS Virtual Camera — Łódź Ölçü 日本";
    add_device("ROOT\\CAMERA\\0009", "Camera", name);
    EXPECT_EQ(listed(check_virtual_camera(platform())), Names{name});
}

TEST_F(PeripheralProbesTest, AVirtualCameraBesideTheIntegratedOne) {
    add_device("ROOT\\IMAGE\\0000", "Image", "OBS Virtual Camera");
    add_device("ROOT\\CAMERA\\0001", "Camera", "OBS Virtual Camera");
    add_device("ROOT\\MEDIA\\0002", "MEDIA", "Snap Camera Audio");
    // The Image and Camera entries are both listed, with the duplicate name kept; the MEDIA entry
    // is not.
    EXPECT_EQ(listed(check_virtual_camera(platform())), (Names{"OBS Virtual Camera", "OBS Virtual Camera"}));
}

TEST_F(PeripheralProbesTest, WithoutPowerShellEveryListIsEmptyAndTheMachineNoLaptop) {
    plug_usb_stick("SanDisk Ultra USB Device", {"E:"});
    add_device("ROOT\\CAMERA\\0001", "Camera", "ManyCam Virtual Webcam");
    // A PowerShell that cannot start gives ok, empty lists and a non-laptop, unlike the script
    // failures below, which answer errors.
    set_fault("powershell", "missing");
    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)), Names{});
    EXPECT_EQ(listed(check_virtual_camera(platform())), Names{});
    EXPECT_EQ(block_unauthorized_usb(platform()), Names{});
    EXPECT_FALSE(laptop_.get(platform()));

    // The camera check keeps no result, so once PowerShell is back it lists the camera.
    set_fault("powershell", nullptr);
    EXPECT_EQ(listed(check_virtual_camera(platform())), Names{"ManyCam Virtual Webcam"});
}

struct ScriptFailure {
    const char* what;
    nlohmann::json machine_change;  // merged into the machine
};

void PrintTo(const ScriptFailure& c, std::ostream* out) { *out << c.what; }

// A machine with a USB stick, an external keyboard and a virtual camera,
// with one script failing at a time: each probe that could not see answers
// why, never an empty list.
class PeripheralScriptFailure : public PeripheralProbesTest, public ::testing::WithParamInterface<ScriptFailure> {
protected:
    // The machine is built and the laptop answer cached before the change is merged, so only the
    // probes under test meet the failure.
    void SetUp() override {
        PeripheralProbesTest::SetUp();
        add_device("HID\\VID_046D&PID_C31C&MI_00\\7&1", "Keyboard", "Logitech K120", "USB\\VID_046D&PID_C31C\\5&2");
        plug_usb_stick("SanDisk Ultra USB Device", {"E:"});
        add_device("ROOT\\CAMERA\\0001", "Camera", "ManyCam Virtual Webcam");
        ASSERT_TRUE(laptop_.get(platform()));
        // merge_patch merges objects key by key and replaces every other value; the lambda holds
        // its own copy of the change.
        change_machine([change = GetParam().machine_change](nlohmann::json& m) { m.merge_patch(change); });
    }
};

TEST_P(PeripheralScriptFailure, TheUsbScanAnswersWhyItCouldNotSee) {
    const auto usb = check_unauthorized_usb(platform(), laptop_);
    ASSERT_FALSE(usb.ok()) << "answered " << ::testing::PrintToString(*usb);
    EXPECT_TRUE(usb.error().starts_with("USB devices could not be listed: ")) << usb.error();
}

TEST_P(PeripheralScriptFailure, TheCameraCheckAnswersWhyItCouldNotSee) {
    const auto cameras = check_virtual_camera(platform());
    ASSERT_FALSE(cameras.ok()) << "answered " << ::testing::PrintToString(*cameras);
    EXPECT_TRUE(cameras.error().starts_with("cameras could not be listed: ")) << cameras.error();
}

// The rows: both listing cmdlets fail inside PowerShell; PowerShell fails with a message on
// stderr; PowerShell prints output no parser accepts; or PowerShell answers and exits with status
// 1. Each must give an error.
INSTANTIATE_TEST_SUITE_P(
    Table, PeripheralScriptFailure,
    ::testing::Values(
        ScriptFailure{"WMI stopped: the listing cmdlets fail",
                      {{"failing_cmdlets", {{"Get-PnpDevice", "Generic failure"}, {"Get-CimInstance", "Generic failure"}}}}},
        ScriptFailure{"PowerShell fails", {{"faults", {{"powershell", {{"mode", "fail"}, {"stderr", "Access is denied."}}}}}}},
        ScriptFailure{"PowerShell prints garbage", {{"faults", {{"powershell", "garbage"}}}}},
        ScriptFailure{"PowerShell answers and exits with status 1",
                      {{"faults", {{"powershell", {{"mode", "exit_code"}, {"exit_code", 1}}}}}}}));

TEST_F(PeripheralProbesTest, OneFailingCmdletFailsOnlyTheProbeThatListsWithIt) {
    plug_usb_stick("SanDisk Ultra USB Device", {"E:"});
    add_device("ROOT\\CAMERA\\0001", "Camera", "ManyCam Virtual Webcam");
    ASSERT_TRUE(laptop_.get(platform()));
    // Only Get-PnpDevice fails. The USB scan, which uses it, fails, while the camera check still
    // lists the camera.
    change_machine([](nlohmann::json& m) { m["failing_cmdlets"]["Get-PnpDevice"] = "Generic failure"; });
    const auto usb = check_unauthorized_usb(platform(), laptop_);
    ASSERT_FALSE(usb.ok());
    // The failing script's exit status becomes the reason after the probe's prefix.
    EXPECT_EQ(usb.error(), "USB devices could not be listed: powershell exited with status 1");
    EXPECT_EQ(listed(check_virtual_camera(platform())), Names{"ManyCam Virtual Webcam"});
}

TEST_F(PeripheralProbesTest, WarningsBesideTheListsAreNoFinding) {
    plug_usb_stick("SanDisk Ultra USB Device", {"E:"});
    // Neither parser takes the warning line for a device or a camera.
    set_fault("powershell", {{"mode", "stdout"}, {"stdout", "WARNING: x\r\n"}});
    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)), Names{"USB Mass Storage Device"});
    EXPECT_EQ(listed(check_virtual_camera(platform())), Names{});
}

TEST_F(PeripheralProbesTest, AnAnswerOfTheChassisIsKeptForTheLifeOfTheFlag) {
    EXPECT_TRUE(laptop_.get(platform()));
    // A desktop chassis, and then a missing PowerShell, both come after the answer, which stays
    // laptop; only one chassis script ran.
    set_chassis({3});
    EXPECT_TRUE(laptop_.get(platform()));
    set_fault("powershell", "missing");
    EXPECT_TRUE(laptop_.get(platform()));
    EXPECT_EQ(powershell_scripts(), std::vector<std::string>{std::string(kChassisTypesScript)});
}

struct ChassisFault {
    const char* what;
    nlohmann::json fault;
};

void PrintTo(const ChassisFault& c, std::ostream* out) { *out << c.what; }

class ChassisWithoutAnswer : public PeripheralProbesTest, public ::testing::WithParamInterface<ChassisFault> {};

// The laptop's chassis probe gets no answer once; until one comes, it is
// read as no laptop and asked again.
TEST_P(ChassisWithoutAnswer, IsAskedAgainUntilItAnswers) {
    add_device("USB\\VID_046D&PID_C31C\\5&2", "Keyboard", "Logitech K120");
    set_fault("powershell", GetParam().fault);
    // With no answer within 500 ms the flag reads false and keeps nothing, so the next probe asks
    // again.
    EXPECT_FALSE(laptop_.get(platform(), std::chrono::milliseconds(500)));

    set_fault("powershell", nullptr);
    // The USB scan asks the chassis again, now gets laptop, and so runs the keyboard scan.
    EXPECT_EQ(listed(check_unauthorized_usb(platform(), laptop_)), Names{"External Keyboard: Logitech K120"});
    EXPECT_TRUE(laptop_.get(platform()));
    const auto scripts = powershell_scripts();
    // The hang and fail modes give two chassis script calls: the unanswered one and the retry.
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(), std::string(kChassisTypesScript)),
              GetParam().fault == "missing" ? 1 : 2);  // a tool that cannot start leaves no call
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChassisWithoutAnswer,
    ::testing::Values(ChassisFault{"killed at its deadline", {{"mode", "hang"}, {"match", "Win32_SystemEnclosure"}}},
                      ChassisFault{"failed inside PowerShell",
                                   {{"mode", "fail"}, {"match", "Win32_SystemEnclosure"}, {"stderr", "Invalid class"}}},
                      ChassisFault{"PowerShell cannot start", "missing"}));

}  // namespace
}  // namespace orlix::checks
