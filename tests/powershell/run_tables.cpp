/*
 * Builds the tables of PowerShell runs. Each RunCase pairs a label, a script from the checks or
 * inventory code, a JSON description of a simulated machine, and either the exact expected output
 * or std::nullopt. Most tables place the texts from machine_texts on that machine as names, paths
 * or titles. Many tables add a case where failing() marks the script's cmdlet as failing; that
 * case expects no output and ends with true.
 */
#include "run_tables.h"

#include "checks/peripheral_probes.h"
#include "checks/peripheral_scripts.h"
#include "checks/session_probe_tables.h"
#include "checks/vm_scripts.h"
#include "hostile_texts.h"
#include "inventory/powershell_quoting.h"
#include "inventory/running_app_scripts.h"
#include "inventory/service_scripts.h"
#include "service_path_cases.h"
#include "text/text.h"

namespace orlix::testing {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// The output that prints each of the lines.
std::string output_of(const Lines& lines) {
    std::string output;
    // Every line gets its own LF, the last one included. So Lines{} gives "" while Lines{""} gives
    // "\n", and the tables rely on that difference.
    for (const auto& line : lines) output += line + "\n";
    return output;
}

// The hostile texts that a machine can hold: no Windows name or path holds a NUL.
std::vector<HostileText> machine_texts() {
    std::vector<HostileText> texts;
    for (auto& hostile : hostile_texts()) {
        // Only the row holding a NUL is dropped. The rest are moved out of the temporary list in
        // their original order.
        if (!holds_nul(hostile.text)) texts.push_back(std::move(hostile));
    }
    return texts;
}

// A machine on which the cmdlet fails, as every WMI cmdlet does while the
// candidate keeps the WMI service stopped.
json failing(const std::string& cmdlet, json machine = json::object()) {
    // The message is stored under machine["failing_cmdlets"], keyed by the cmdlet name, and
    // everything else already in the machine is kept.
    machine["failing_cmdlets"][cmdlet] = "The service cannot be started, either because it is disabled or because it "
                                         "has no enabled devices associated with it.";
    return machine;
}

// Shared by the signer runs. The quoted organisation in this subject is expected back without its
// quotes.
const json kValidNvidia = {{"status", "Valid"}, {"subject", "CN=NVIDIA, O=\"NVIDIA Corporation\", C=US"}};

}  // namespace

std::vector<RunCase> tooling_probe_runs() {
    // On any machine the probe must print exactly its one marker line.
    return {{"any machine", std::string(checks::kToolingProbeScript), json::object(), output_of(Lines{"HALVANE_OK_ORLIX"})}};
}

std::vector<RunCase> chassis_runs() {
    const std::string script(checks::kChassisTypesScript);
    // Each chassis type prints on its own line. An empty list prints nothing, and so does a
    // failing Get-CimInstance.
    return {{"a laptop", script, {{"computer", {{"chassis_types", {9, 10}}}}}, output_of(Lines{"9", "10"})},
            {"no chassis types", script, {{"computer", {{"chassis_types", json::array()}}}}, output_of(Lines{})},
            {"Get-CimInstance failing", script, failing("Get-CimInstance", {{"computer", {{"chassis_types", {9}}}}}),
             output_of(Lines{}), true}};
}

std::vector<RunCase> usb_scan_runs(bool laptop) {
    // The fixed devices cover several cases: a keyboard with a USB parent, and keyboards with no
    // parent or with a parent absent from the machine. They also include classes in unusual case,
    // a device that is not present, one with an error status, and a hub whose class is USB but
    // whose ID is not.
    json devices = json::array({
        {{"instance_id", "USB\\VID_046D&PID_C31C\\6&1"}, {"class", "Keyboard"}, {"friendly_name", "HID Keyboard Device"},
         {"parent", "USB\\VID_046D&PID_C31C&MI_00\\7&2"}},
        {{"instance_id", "USB\\VID_046D&PID_C31C&MI_00\\7&2"}, {"class", "HIDClass"}, {"friendly_name", "USB Input Device"},
         {"parent", "USB\\ROOT_HUB30\\4&3"}},
        {{"instance_id", "ACPI\\PNP0303\\4&1"}, {"class", "Keyboard"}, {"friendly_name", "Standard PS/2 Keyboard"}},
        {{"instance_id", "HID\\VID_1234\\9&9"}, {"class", "Keyboard"}, {"friendly_name", "Orphan Keyboard"},
         {"parent", "USB\\VID_DEAD\\NOT_ON_THE_MACHINE"}},
        {{"instance_id", "USB\\VID_0781&PID_5583\\4C53"}, {"class", "DiskDrive"}, {"friendly_name", "SanDisk Ultra Fit"}},
        {{"instance_id", "usb\\vid_0bda&pid_8153\\000001"}, {"class", "Net"}, {"friendly_name", "Realtek USB GbE"}},
        {{"instance_id", "USB\\VID_0C45&PID_6366\\1"}, {"class", "Camera"}, {"friendly_name", "Integrated Webcam"}},
        {{"instance_id", "USB\\VID_8087&PID_0029\\2"}, {"class", "HIDCLASS"}, {"friendly_name", "Upper-case class"}},
        {{"instance_id", "USB\\VID_8087&PID_0026\\3"}, {"class", "image"}, {"friendly_name", "Lower-case class"}},
        {{"instance_id", "USB\\VID_1111&PID_2222\\4"}, {"class", "DiskDrive"}, {"friendly_name", "Unplugged"},
         {"present", false}},
        {{"instance_id", "USB\\VID_3333&PID_4444\\5"}, {"class", "DiskDrive"}, {"friendly_name", "Failed"},
         {"status", "Error"}},
        {{"instance_id", "PCI\\VEN_8086\\3"}, {"class", "USB"}, {"friendly_name", "USB Root Hub (USB 3.0)"}},
    });
    // Each hostile text appears twice, under instance IDs that the label keeps apart: once as a
    // disk's name, and once as a keyboard's name and parent.
    for (const auto& hostile : machine_texts()) {
        devices.push_back({{"instance_id", "USB\\VID_9999&PID_0001\\" + hostile.label},
                           {"class", "DiskDrive"},
                           {"friendly_name", hostile.text}});
        devices.push_back({{"instance_id", "USB\\VID_9999&PID_0002\\" + hostile.label},
                           {"class", "Keyboard"},
                           {"friendly_name", hostile.text},
                           {"parent", hostile.text}});
    }
    const json stick = json::array({{{"instance_id", "USB\\VID_0781&PID_5583\\4C53"},
                                     {"class", "DiskDrive"},
                                     {"friendly_name", "SanDisk Ultra Fit"}}});
    // The main case has no fixed output. The next case shows the line layout: fields joined by
    // '|', with the two middle fields empty for this disk.
    return {{"keyboards, USB devices and hostile names", checks::usb_scan_script(laptop), {{"pnp_devices", devices}},
             std::nullopt},
            // Get-PnpDevice -Class reports that no device matched; no keyboard is not a failure.
            {"no working keyboard", checks::usb_scan_script(laptop), {{"pnp_devices", stick}},
             output_of(Lines{"USB|DiskDrive|||SanDisk Ultra Fit"})},
            {"Get-PnpDevice failing", checks::usb_scan_script(laptop), failing("Get-PnpDevice", {{"pnp_devices", devices}}),
             output_of(Lines{}), true}};
}

std::vector<RunCase> camera_runs() {
    const std::string script(checks::kCameraNamesScript);
    // The fixed devices mix the Camera and Image classes, a lower-case class name, a device that
    // is not present and an unrelated class.
    json devices = json::array({
        {{"class", "Camera"}, {"friendly_name", "Integrated Webcam"}},
        {{"class", "Image"}, {"friendly_name", "OBS Virtual Camera"}},
        {{"class", "image"}, {"friendly_name", "lower-case class"}},
        {{"class", "Camera"}, {"friendly_name", "Unplugged Camera"}, {"present", false}},
        {{"class", "MEDIA"}, {"friendly_name", "Speakers"}},
    });
    for (const auto& hostile : machine_texts()) devices.push_back({{"class", "Camera"}, {"friendly_name", hostile.text}});
    // With no camera the script still prints one empty line, output_of(Lines{""}). A failing
    // Get-CimInstance prints nothing at all.
    return {{"cameras, imaging devices and hostile names", script, {{"pnp_devices", devices}}, std::nullopt},
            {"no camera", script, {{"pnp_devices", json::array({{{"class", "MEDIA"}, {"friendly_name", "x"}}})}},
             output_of(Lines{""})},
            {"Get-CimInstance failing", script, failing("Get-CimInstance", {{"pnp_devices", devices}}), output_of(Lines{}),
             true}};
}

std::vector<RunCase> computer_model_runs() {
    // One fixed case expects the line "model|manufacturer". After it, each hostile text fills both
    // fields, with no fixed output.
    std::vector<RunCase> runs = {{"VirtualBox", std::string(checks::kComputerModelScript),
                                  {{"computer", {{"model", "VirtualBox"}, {"manufacturer", "innotek GmbH"}}}},
                                  output_of(Lines{"VirtualBox|innotek GmbH"})}};
    for (const auto& hostile : machine_texts()) {
        runs.push_back({"model and manufacturer: " + hostile.label, std::string(checks::kComputerModelScript),
                        {{"computer", {{"model", hostile.text}, {"manufacturer", hostile.text}}}}, std::nullopt});
    }
    return runs;
}

std::vector<RunCase> bios_serial_runs() {
    // The plain serial keeps its inner spaces in the output. The hostile serials that follow have
    // no fixed output.
    std::vector<RunCase> runs = {{"VMware", std::string(checks::kBiosSerialScript),
                                  {{"computer", {{"bios_serial", "VMware-56 4d 12 34"}}}}, output_of(Lines{"VMware-56 4d 12 34"})}};
    for (const auto& hostile : machine_texts()) {
        runs.push_back({"serial: " + hostile.label, std::string(checks::kBiosSerialScript),
                        {{"computer", {{"bios_serial", hostile.text}}}}, std::nullopt});
    }
    return runs;
}

std::vector<RunCase> hyperv_guest_runs() {
    const std::string script(checks::kHyperVGuestsRunningScript);
    // Builds a machine with the Hyper-V module available, the given guest list and a vmms service
    // in the given state.
    const auto machine = [](const char* vmms_state, json vms) {
        return json{{"hyperv", {{"module_available", true}, {"vms", std::move(vms)}}},
                    {"services", json::array({{{"name", "vmms"}, {"state", vmms_state}}})}};
    };
    // The output is True only when vmms is Running and some guest is Running. A running guest
    // under a stopped service still gives False.
    return {
        {"a guest running", script,
         machine("Running", json::array({{{"name", "a"}, {"state", "Off"}}, {{"name", "b"}, {"state", "Running"}}})),
         output_of(Lines{"True"})},
        {"no guest running", script, machine("Running", json::array({{{"name", "a"}, {"state", "Off"}}})),
         output_of(Lines{"False"})},
        {"no guests", script, machine("Running", json::array()), output_of(Lines{"False"})},
        {"the service stopped", script, machine("Stopped", json::array({{{"name", "b"}, {"state", "Running"}}})),
         output_of(Lines{"False"})},
    };
}

std::vector<RunCase> windowed_process_runs() {
    // The fixed processes are one with a window title, one without, one with a title but no path,
    // and one whose name and path contain the '|' separator.
    json processes = json::array({
        {{"pid", 4100}, {"name", "notepad.exe"}, {"path", "C:\\Windows\\System32\\notepad.exe"},
         {"main_window_title", "Untitled - Notepad"}},
        {{"pid", 4200}, {"name", "svchost.exe"}, {"path", "C:\\Windows\\System32\\svchost.exe"}},
        {{"pid", 4300}, {"name", "Secure System"}, {"main_window_title", "No path"}},
        {{"pid", 4400}, {"name", "we|ird.exe"}, {"path", "C:\\Tools\\we|ird.exe"}, {"main_window_title", "Bars"}},
    });
    // Starts at 5000 and goes up by one per hostile text, so every hostile process gets its own
    // pid.
    std::uint32_t pid = 5000;
    for (const auto& hostile : machine_texts()) {
        processes.push_back({{"pid", pid++},
                             {"name", hostile.text + ".exe"},
                             {"path", hostile.text},
                             {"main_window_title", "Hostile"}});
    }
    const std::string script(orlix::kWindowedProcessScript);
    // This process is expected as "4500|explorer|explorer|", with the last field empty.
    const json elevated = json::array({{{"pid", 4500},
                                        {"name", "explorer.exe"},
                                        {"path", "C:\\Users\\candidate\\explorer.exe"},
                                        {"elevated", true},
                                        {"main_window_title", "Elevated"}}});
    return {{"windowed processes with hostile names and paths", script, {{"processes", processes}}, std::nullopt},
            {"an elevated process", script, {{"processes", elevated}}, output_of(Lines{"4500|explorer|explorer|"})},
            {"Get-Process failing", script, failing("Get-Process", {{"processes", processes}}), output_of(Lines{}), true}};
}

std::vector<RunCase> signature_batch_runs() {
    // The first path has a file entry and the second has none. Each hostile path later gets a
    // NotSigned file.
    std::vector<std::string> paths = {"C:\\Windows\\System32\\notepad.exe", "C:\\Missing\\gone.exe"};
    json files = json::array({{{"path", "C:\\Windows\\System32\\notepad.exe"},
                               {"signature", {{"status", "Valid"}, {"subject", "CN=Microsoft Windows"}}}}});
    for (const auto& hostile : machine_texts()) {
        paths.push_back(hostile.text);
        files.push_back({{"path", hostile.text}, {"signature", {{"status", "NotSigned"}}}});
    }
    Lines expected;
    // There is one expected line per path, in the order the paths go to the script: the path, a
    // tab, then False.
    for (const auto& path : paths) expected.push_back(path + "\tFalse");

    return {{"unsigned and missing files with hostile paths", orlix::signature_batch_script(paths), {{"files", files}},
             output_of(expected)}};
}

std::vector<RunCase> version_name_batch_runs() {
    // The paths cover several cases: names holding tabs and line breaks, a missing file and a
    // denied one. There is also a file found only among processes, under a path that differs in
    // case, and a file with no version names.
    std::vector<std::string> paths = {"C:\\Windows\\explorer.exe", "C:\\Tools\\tabs.exe", "C:\\Missing\\gone.exe",
                                      "C:\\Locked\\denied.exe", "C:\\Tools\\running.exe", "C:\\Tools\\nameless.exe"};
    json files = json::array({
        {{"path", "C:\\Windows\\explorer.exe"}, {"original_filename", "EXPLORER.EXE.MUI"}, {"internal_name", "explorer"}},
        {{"path", "C:\\Tools\\tabs.exe"}, {"original_filename", "a\tb\r\nc"}, {"internal_name", "\td\n"}},
        {{"path", "C:\\Locked\\denied.exe"}, {"original_filename", "secret.exe"}, {"denied", true}},
        {{"path", "C:\\Tools\\nameless.exe"}},
    });
    json processes = json::array({{{"pid", 6100}, {"name", "running.exe"}, {"path", "c:\\tools\\RUNNING.exe"},
                                   {"original_filename", "running.exe"}, {"internal_name", "running"}}});
    for (const auto& hostile : machine_texts()) {
        paths.push_back(hostile.text);
        // Each hostile text serves at once as the path, the original file name and the internal
        // name.
        files.push_back({{"path", hostile.text}, {"original_filename", hostile.text}, {"internal_name", hostile.text}});
    }
    return {{"version names with hostile paths and names", orlix::version_name_batch_script(paths),
             {{"files", files}, {"processes", processes}}, std::nullopt}};
}

std::vector<RunCase> service_list_runs() {
    json services = json::array();
    Lines expected;
    // Each service-path case becomes a running service, named and displayed by its what text. A
    // case with an empty executable adds no expected line.
    for (const auto& c : kServicePathCases) {
        services.push_back({{"name", c.what}, {"display_name", c.what}, {"path_name", c.path_name}, {"state", "Running"}});
        if (std::string(c.executable).empty()) continue;
        // The expected line joins the lower-cased name, the display name and the executable with
        // '|'.
        expected.push_back(text::to_lower(c.what) + "|" + c.what + "|" + c.executable);
    }
    // Upper-case names whose lower case a Turkish culture would spell with a dotless i.
    services.push_back({{"name", "BITS"}, {"display_name", "Background Intelligent Transfer Service"},
                        {"path_name", "C:\\WINDOWS\\System32\\svchost.exe -k netsvcs -p"}, {"state", "Running"}});
    // The arguments are dropped and the executable is lower-cased:
    // "C:\\WINDOWS\\System32\\svchost.exe -k netsvcs -p" becomes
    // "c:\\windows\\system32\\svchost.exe".
    expected.push_back("bits|Background Intelligent Transfer Service|c:\\windows\\system32\\svchost.exe");
    // This service, the stopped one and the one with no path add no expected line.
    services.push_back({{"name", "WINDEFEND"}, {"display_name", "Microsoft Defender Antivirus Service"},
                        {"path_name", "\"C:\\ProgramData\\Microsoft\\Windows Defender\\MsMpEng.exe\""},
                        {"state", "Running"}});
    services.push_back({{"name", "Stopped"}, {"display_name", "Stopped"}, {"path_name", "C:\\x.exe"}, {"state", "Stopped"}});
    services.push_back({{"name", "NoPath"}, {"display_name", "No path"}, {"state", "Running"}});
    // One script serves both the table case and the failing case. The names passed through
    // quote_ps_names include one with an apostrophe.
    const std::string table_script = orlix::service_script(quote_ps_names({"WinDefend", "O'Brien Agent"}));

    json hostile_services = json::array();
    std::vector<std::string> allowed;
    for (const auto& hostile : machine_texts()) {
        hostile_services.push_back({{"name", hostile.text}, {"display_name", hostile.text},
                                    {"path_name", hostile.text}, {"state", "Running"}});
        // The second service for each text puts the text in quotes followed by an argument, in the
        // shape of a path name with a quoted executable.
        hostile_services.push_back({{"name", "Svc " + hostile.label}, {"display_name", hostile.text},
                                    {"path_name", "\"" + hostile.text + "\" -k"}, {"state", "Running"}});
        // Only texts whose label mentions a quote are passed on as names, so each quote character
        // goes through quote_ps_names into the script.
        if (hostile.label.find("quote") != std::string::npos) allowed.push_back(hostile.text);
    }
    return {{"executables from path names", table_script, {{"services", services}}, output_of(expected)},
            {"hostile names, display names and path names", orlix::service_script(quote_ps_names(allowed)),
             {{"services", hostile_services}}, std::nullopt},
            {"Get-CimInstance failing", table_script, failing("Get-CimInstance", {{"services", services}}),
             output_of(Lines{}), true}};
}

std::vector<RunCase> signer_runs() {
    json files = json::array({
        {{"path", "C:\\Program Files\\NVIDIA Corporation\\nvsvc.exe"}, {"signature", kValidNvidia}},
        {{"path", "C:\\Labs\\labs.exe"}, {"signature", {{"status", "Valid"}, {"subject", "CN=Cheat Labs, O=Cheat Labs Ltd , C=US"}}}},
        {{"path", "C:\\Labs\\tabs.exe"}, {"signature", {{"status", "Valid"}, {"subject", "CN=x, O=Tab\tOrg\r\nX, C=US"}}}},
        {{"path", "C:\\Labs\\lower.exe"}, {"signature", {{"status", "Valid"}, {"subject", "cn=x, o=lower org"}}}},
        {{"path", "C:\\Labs\\no-org.exe"}, {"signature", {{"status", "Valid"}, {"subject", "CN=Only A Name"}}}},
        {{"path", "C:\\Labs\\empty-org.exe"}, {"signature", {{"status", "Valid"}, {"subject", "CN=x, O=, C=US"}}}},
        {{"path", "C:\\Labs\\comma.exe"}, {"signature", {{"status", "Valid"}, {"subject", "O=\"Quoted, Inc.\", C=US"}}}},
        {{"path", "C:\\Labs\\unicode.exe"}, {"signature", {{"status", "Valid"}, {"subject", "O=\u00DCn\u00EFc\u00F8d\u00E9 GmbH"}}}},
        {{"path", "C:\\Labs\\unsigned.exe"}, {"signature", {{"status", "NotSigned"}}}},
        {{"path", "C:\\Labs\\expired.exe"}, {"signature", {{"status", "HashMismatch"}, {"subject", "O=Tampered"}}}},
        {{"path", "C:\\d\\tool.exe"}, {"signature", kValidNvidia}},
    });
    // The missing file has no entry in files. "C:\\[d]\\tool.exe" has none either; only
    // "C:\\d\\tool.exe" does.
    std::vector<std::string> paths = {"C:\\Program Files\\NVIDIA Corporation\\nvsvc.exe", "C:\\Labs\\labs.exe",
                                      "C:\\Labs\\tabs.exe", "C:\\Labs\\lower.exe", "C:\\Labs\\no-org.exe",
                                      "C:\\Labs\\empty-org.exe", "C:\\Labs\\comma.exe", "C:\\Labs\\unicode.exe",
                                      "C:\\Labs\\unsigned.exe", "C:\\Labs\\expired.exe", "C:\\Labs\\missing.exe",
                                      "C:\\[d]\\tool.exe"};
    // The third field is the O= value. Trailing blanks go, and tabs and line breaks are removed,
    // so "Tab\tOrg\r\nX" gives "TabOrgX". A quoted value keeps its comma and loses its quotes, and
    // a lower-case "o=" also counts. A missing or empty O gives an empty field. Any status other
    // than Valid gives False and an empty organisation, even when a subject exists.
    Lines expected = {"C:\\Program Files\\NVIDIA Corporation\\nvsvc.exe\tTrue\tNVIDIA Corporation",
                      "C:\\Labs\\labs.exe\tTrue\tCheat Labs Ltd",
                      "C:\\Labs\\tabs.exe\tTrue\tTabOrgX",
                      "C:\\Labs\\lower.exe\tTrue\tlower org",
                      "C:\\Labs\\no-org.exe\tTrue\t",
                      "C:\\Labs\\empty-org.exe\tTrue\t",
                      "C:\\Labs\\comma.exe\tTrue\tQuoted, Inc.",
                      "C:\\Labs\\unicode.exe\tTrue\t\u00DCn\u00EFc\u00F8d\u00E9 GmbH",
                      "C:\\Labs\\unsigned.exe\tFalse\t",
                      "C:\\Labs\\expired.exe\tFalse\t",
                      "C:\\Labs\\missing.exe\tFalse\t",
                      // A folder named "[d]" does not borrow the signature of the file under "d".
                      "C:\\[d]\\tool.exe\tFalse\t"};
    std::vector<std::string> hostile_paths;
    json hostile_files = json::array();
    // Every hostile path gets the same valid signature. This case has no fixed output.
    for (const auto& hostile : machine_texts()) {
        hostile_paths.push_back(hostile.text);
        hostile_files.push_back({{"path", hostile.text}, {"signature", kValidNvidia}});
    }
    return {{"signer subjects", orlix::signer_script(paths), {{"files", files}}, output_of(expected)},
            {"hostile paths", orlix::signer_script(hostile_paths), {{"files", hostile_files}}, std::nullopt}};
}

}  // namespace orlix::testing
