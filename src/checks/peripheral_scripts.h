#pragma once
// The PowerShell scripts of the peripheral probes. Each text begins and ends
// with a line feed; none takes outside data.

#include <string_view>

namespace orlix::checks {

// One SMBIOS chassis type per line.
inline constexpr std::string_view kChassisTypesScript =
    "\n(Get-CimInstance Win32_SystemEnclosure -ErrorAction Stop).ChassisTypes | ForEach-Object { $_ }\n";

// "KBD|instance|parent|grandparent|name" per present, working keyboard. On a
// laptop it runs in the same child as the device script, before it.
inline constexpr std::string_view kKeyboardScanScript =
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

// "USB|class|service|compatible IDs|name" per present, working USB device
// outside the input, camera, imaging, Bluetooth, biometric and firmware
// classes. The driver service and the compatible IDs (joined by ",") are what
// Windows does not translate. Bars and commas in the fields before the name,
// and line breaks in every field, become blanks, so no device text can move
// a field or start a line; the name, last, keeps its bars.
inline constexpr std::string_view kUsbDeviceScanScript =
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

// Ejects every volume of every USB disk through the shell's Eject verb and
// prints "Ejected E: (model)" after each.
inline constexpr std::string_view kEjectUsbVolumesScript =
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

// The names of the camera and imaging devices, one per line.
inline constexpr std::string_view kCameraNamesScript =
    "\n"
    "(Get-CimInstance Win32_PnPEntity -ErrorAction Stop |\n"
    " Where-Object { $_.PNPClass -eq 'Camera' -or $_.PNPClass -eq 'Image' } |\n"
    " Select-Object -ExpandProperty Name) -join \"`n\"\n";

}  // namespace orlix::checks
