// The peripheral probes' scripts: the chassis types, the keyboard and USB
// device scans, the camera names and the USB eject, answered from the
// machine's computer, pnp_devices and disks. The eject removes the ejected
// volumes from the machine.

#include "platform/sim/machine_model.h"
#include "script_table.h"
#include "text/text.h"

namespace orlix::simwin {
namespace {

using sim::json;

constexpr std::string_view kChassisTypesScript =
    "\n(Get-CimInstance Win32_SystemEnclosure -ErrorAction Stop).ChassisTypes | ForEach-Object { $_ }\n";

// The first "{}" in this text is the empty catch block after the parent lookup. That is the hole
// match_template finds when this text starts the combined template.
constexpr std::string_view kKeyboardScanScript =
    "\n"
    "$keyboards = @()\n"
    "try { $keyboards = @(Get-PnpDevice -Class Keyboard -PresentOnly -Status OK -ErrorAction Stop) }\n"
    "catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { throw } }\n"
    "$keyboards |\n"
    "  ForEach-Object {\n"
    "    $parent = ''\n"
    "    try {\n"
    "      $p = Get-PnpDeviceProperty -InstanceId $_.InstanceId -KeyName 'DEVPKEY_Device_Parent' -ErrorAction Stop\n"
    "      if ($p -and $p.Data) { $parent = [string]$p.Data }\n"
    "    } catch {}\n"
    "    $grand = ''\n"
    "    if ($parent) {\n"
    "      try {\n"
    "        $g = Get-PnpDeviceProperty -InstanceId $parent -KeyName 'DEVPKEY_Device_Parent' -ErrorAction Stop\n"
    "        if ($g -and $g.Data) { $grand = [string]$g.Data }\n"
    "      } catch {}\n"
    "    }\n"
    "    \"KBD|$($_.InstanceId)|$parent|$grand|$($_.FriendlyName)\"\n"
    "  }\n";

// This text has no "{}", so a script must equal it exactly.
constexpr std::string_view kUsbDeviceScanScript =
    "\n"
    "Get-PnpDevice -PresentOnly -Status OK -ErrorAction Stop |\n"
    "  Where-Object {\n"
    "    $_.InstanceId -match '^USB\\\\VID_' -and\n"
    "    $_.Class -ne 'Camera' -and\n"
    "    $_.Class -ne 'Image' -and\n"
    "    $_.Class -ne 'Bluetooth' -and\n"
    "    $_.Class -ne 'Biometric' -and\n"
    "    $_.Class -ne 'Firmware' -and\n"
    "    $_.Class -ne 'Keyboard' -and\n"
    "    $_.Class -ne 'Mouse' -and\n"
    "    $_.Class -ne 'HIDClass'\n"
    "  } |\n"
    "  ForEach-Object {\n"
    "    $class = ([string]$_.Class) -replace '[|\\r\\n]', ' '\n"
    "    $service = ([string]$_.Service) -replace '[|\\r\\n]', ' '\n"
    "    $compatible = (@($_.CompatibleID) -replace '[|,\\r\\n]', ' ') -join ','\n"
    "    $name = ([string]$_.FriendlyName) -replace '[\\r\\n]', ' '\n"
    "    \"USB|$class|$service|$compatible|$name\"\n"
    "  }\n";

constexpr std::string_view kEjectUsbVolumesScript =
    "\n"
    "$usbDisks = Get-CimInstance Win32_DiskDrive | Where-Object { $_.InterfaceType -eq 'USB' }\n"
    "foreach ($disk in $usbDisks) {\n"
    "  $partitions = Get-CimAssociatedInstance -InputObject $disk -ResultClassName Win32_DiskPartition\n"
    "  foreach ($part in $partitions) {\n"
    "    $logicals = Get-CimAssociatedInstance -InputObject $part -ResultClassName Win32_LogicalDisk\n"
    "    foreach ($vol in $logicals) {\n"
    "      $letter = $vol.DeviceID\n"
    "      (New-Object -ComObject Shell.Application).Namespace(17).ParseName($letter).InvokeVerb('Eject')\n"
    "      Write-Output \"Ejected $letter ($($disk.Model))\"\n"
    "    }\n"
    "  }\n"
    "}\n";

constexpr std::string_view kCameraNamesScript =
    "\n"
    "(Get-CimInstance Win32_PnPEntity -ErrorAction Stop |\n"
    " Where-Object { $_.PNPClass -eq 'Camera' -or $_.PNPClass -eq 'Image' } |\n"
    " Select-Object -ExpandProperty Name) -join \"`n\"\n";

// Both replies leave standard output empty, put one line on standard error and exit with 1.
ToolReply not_a_known_script() { return ToolReply{"", line("simwin: the script does not match its known text"), 1}; }
ToolReply unreadable(const std::string& error) { return ToolReply{"", line(error), 1}; }

// A missing or non-array pnp_devices reads as no devices. The empty array is static so the
// returned reference stays valid after return.
const json& devices_of(const json& machine) {
    const json& devices = sim::member(machine, "pnp_devices");
    static const json none = json::array();
    return devices.is_array() ? devices : none;
}

// -PresentOnly -Status OK; a device without a status is working.
bool present_and_working(const json& device) {
    // Only an explicit present false excludes a device. The status must be exactly "OK", with case
    // counted.
    return sim::member(device, "present") != false && sim::text_member(device, "status", "OK") == "OK";
}

// PowerShell's -eq and -ne ignore case.
bool same_text(const std::string& a, std::string_view b) { return text::equals_ignore_ascii_case(a, b); }

// The parent's instance id, as DEVPKEY_Device_Parent gives it; empty when
// the device is not on the machine or has no parent.
std::string parent_of(const json& machine, const std::string& instance_id) {
    // The first device whose id matches without case wins. A parent that is absent from the list
    // gives an empty grandparent.
    for (const auto& device : devices_of(machine)) {
        if (same_text(sim::text_member(device, "instance_id"), instance_id)) return sim::text_member(device, "parent");
    }
    return "";
}

// A keyboard with parent P gives the line "KBD|id|P|G|name", where G is the parent recorded on the
// device whose instance id is P. Unlike the USB lines, no field is blanked here.
std::string keyboard_lines(const json& machine) {
    std::string output;
    for (const auto& device : devices_of(machine)) {
        if (!present_and_working(device) || !same_text(sim::text_member(device, "class"), "Keyboard")) continue;
        const std::string id = sim::text_member(device, "instance_id");
        const std::string parent = sim::text_member(device, "parent");
        const std::string grand = parent.empty() ? "" : parent_of(machine, parent);
        output += line("KBD|" + id + "|" + parent + "|" + grand + "|" + sim::text_member(device, "friendly_name"));
    }
    return output;
}

// As the script's -replace: each of these characters becomes a blank.
std::string blanked(std::string text, std::string_view characters) {
    // For example, blanked("a|b\r\n", "|\r\n") gives "a b  ": each character is replaced in place,
    // so the length never changes.
    for (char& c : text) {
        if (characters.find(c) != std::string_view::npos) c = ' ';
    }
    return text;
}

// The compatible IDs as the script joins them: each ID's bars, commas and
// line breaks blanked, then joined by ",".
std::string compatible_ids_field(const json& device) {
    const json& ids = sim::member(device, "compatible_ids");
    if (!ids.is_array()) return "";
    std::string joined;
    // A non-string ID still takes its comma slot but adds no text, so ["A,B", 5, "C"] gives "A
    // B,,C".
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) joined += ",";
        if (ids[i].is_string()) joined += blanked(ids[i].get<std::string>(), "|,\r\n");
    }
    return joined;
}

// This copies the script's filter: the device is present and working, its id starts with USB\VID_
// without regard to case (as -match does), and its class is none of the skipped ones, compared
// without case.
std::string usb_device_lines(const json& machine) {
    static constexpr std::string_view kSkippedClasses[] = {"Camera", "Image", "Bluetooth", "Biometric",
                                                           "Firmware", "Keyboard", "Mouse", "HIDClass"};
    std::string output;
    for (const auto& device : devices_of(machine)) {
        if (!present_and_working(device)) continue;
        const std::string id = sim::text_member(device, "instance_id");
        // Upper-casing the id lets "usb\vid_..." pass, as PowerShell's case-insensitive -match
        // would.
        if (!text::to_upper(id).starts_with("USB\\VID_")) continue;
        const std::string device_class = sim::text_member(device, "class");
        bool skipped = false;
        // Once any skipped class matches, skipped stays true.
        for (const auto skipped_class : kSkippedClasses) skipped = skipped || same_text(device_class, skipped_class);
        if (skipped) continue;
        // The name keeps any '|' because the script blanks only line breaks in it. A bar in a name
        // therefore adds a field to the line.
        output += line("USB|" + blanked(device_class, "|\r\n") + "|" +
                       blanked(sim::text_member(device, "service"), "|\r\n") + "|" + compatible_ids_field(device) +
                       "|" + blanked(sim::text_member(device, "friendly_name"), "\r\n"));
    }
    return output;
}

// The template's one "{}" is the first empty catch block, which holds no data.
ToolReply usb_scan(ToolContext& context, const std::string& data, bool with_keyboards) {
    // In the combined template the data is whatever fills the empty catch block, so any text there
    // other than "{}" is rejected. The plain USB template has no hole, so the data is empty.
    if (with_keyboards && data != "{}") return not_a_known_script();
    auto machine = context.machine.read();
    if (!machine) return unreadable(machine.error());
    // A failing Get-PnpDevice stops the call before any line is produced, the keyboard lines
    // included.
    if (auto stopped = stopped_by_failing_cmdlet(*machine, "Get-PnpDevice")) return *stopped;
    std::string output;
    // Keyboard lines come first, in the same order the combined script prints them.
    if (with_keyboards) output += keyboard_lines(*machine);
    output += usb_device_lines(*machine);
    return ToolReply{output, "", 0};
}

// Prints one line per chassis type: strings as they are, other values as JSON text, so 3 prints
// "3". A missing computer entry or list gives a reply with no output.
ToolReply chassis_types(ToolContext& context, const std::string&) {
    auto machine = context.machine.read();
    if (!machine) return unreadable(machine.error());
    if (auto stopped = stopped_by_failing_cmdlet(*machine, "Get-CimInstance")) return *stopped;
    ToolReply reply;
    const json& types = sim::member(sim::member(*machine, "computer"), "chassis_types");
    if (!types.is_array()) return reply;
    for (const auto& type : types) reply.standard_output += line(type.is_string() ? type.get<std::string>() : type.dump());
    return reply;
}

// Win32_PnPEntity lists present devices; the names are joined with bare line
// feeds and printed as one string.
ToolReply camera_names(ToolContext& context, const std::string&) {
    auto machine = context.machine.read();
    if (!machine) return unreadable(machine.error());
    if (auto stopped = stopped_by_failing_cmdlet(*machine, "Get-CimInstance")) return *stopped;
    std::string joined;
    bool first = true;
    for (const auto& device : devices_of(*machine)) {
        // Unlike the scans, no status check is made here. Only an explicit present false excludes
        // a device.
        if (sim::member(device, "present") == false) continue;
        const std::string device_class = sim::text_member(device, "class");
        if (!same_text(device_class, "Camera") && !same_text(device_class, "Image")) continue;
        const json& name = sim::member(device, "friendly_name");
        // Devices with a non-string name are skipped and add no separator.
        if (!name.is_string()) continue;
        if (!first) joined += "\n";
        joined += name.get<std::string>();
        first = false;
    }
    // The joined names form one string with one line ending at its close. With no cameras the
    // output is line("") alone.
    return ToolReply{line(joined), "", 0};
}

// Every volume of a USB disk is listed and then cleared inside one update. When the update fails,
// the collected lines are dropped and only the error is returned.
ToolReply eject_usb_volumes(ToolContext& context, const std::string&) {
    std::string output;
    const Status changed = context.machine.update([&](json& machine) {
        json& disks = machine["disks"];
        if (!disks.is_array()) return;
        for (auto& disk : disks) {
            if (!same_text(sim::text_member(disk, "interface_type"), "USB")) continue;
            json& volumes = disk["volumes"];
            if (!volumes.is_array()) continue;
            for (const auto& volume : volumes) {
                // A non-string volume prints with an empty letter, as "Ejected  (model)".
                output += line("Ejected " + (volume.is_string() ? volume.get<std::string>() : std::string()) + " (" +
                               sim::text_member(disk, "model") + ")");
            }
            // An emptied list makes a second eject print nothing for this disk.
            volumes = json::array();
        }
    });
    if (!changed) return unreadable(changed.error());
    return ToolReply{output, "", 0};
}

}  // namespace

void add_peripheral_scripts(std::vector<ScriptAnswer>& scripts) {
    scripts.push_back({kChassisTypesScript, chassis_types});
    scripts.push_back({std::string_view(kUsbDeviceScanScript),
                       [](ToolContext& context, const std::string& data) { return usb_scan(context, data, false); }});
    // ScriptAnswer holds only a string_view, so the joined text must live for the whole program;
    // static provides that.
    static const std::string keyboards_then_devices = std::string(kKeyboardScanScript) + std::string(kUsbDeviceScanScript);
    scripts.push_back({keyboards_then_devices,
                       [](ToolContext& context, const std::string& data) { return usb_scan(context, data, true); }});
    scripts.push_back({kCameraNamesScript, camera_names});
    scripts.push_back({kEjectUsbVolumesScript, eject_usb_volumes});
}

}  // namespace orlix::simwin
