#pragma once
// The PowerShell scripts of the system switches. The radio scripts reach the
// WinRT radio API through the WinRT interop assembly; the clipboard-history
// folder removal is the only one that carries data (the folder, quoted).

#include <string>
#include <string_view>

namespace orlix::checks {

// Loads the interop assembly, defines Await (a WinRT operation waited for as
// a .NET task), asks for radio access and keeps the first Bluetooth radio in
// $bt, or $null when there is none.
inline constexpr std::string_view kRadioPrelude =
    "\n"
    "Add-Type -AssemblyName System.Runtime.WindowsRuntime | Out-Null\n"
    "$asTaskGeneric = ([System.WindowsRuntimeSystemExtensions].GetMethods() |\n"
    "  Where-Object { $_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and "
    "$_.GetParameters()[0].ParameterType.Name -eq 'IAsyncOperation`1' })[0]\n"
    "function Await($op, $resultType) {\n"
    "    $asTask = $asTaskGeneric.MakeGenericMethod($resultType)\n"
    "    $netTask = $asTask.Invoke($null, @($op))\n"
    "    $netTask.Wait(-1) | Out-Null\n"
    "    $netTask.Result\n"
    "}\n"
    "[Windows.Devices.Radios.Radio,Windows.Devices.Radios,ContentType=WindowsRuntime] | Out-Null\n"
    "[Windows.Devices.Radios.RadioAccessStatus,Windows.Devices.Radios,ContentType=WindowsRuntime] | Out-Null\n"
    "[Windows.Devices.Radios.RadioState,Windows.Devices.Radios,ContentType=WindowsRuntime] | Out-Null\n"
    "Await ([Windows.Devices.Radios.Radio]::RequestAccessAsync()) ([Windows.Devices.Radios.RadioAccessStatus]) "
    "| Out-Null\n"
    "$radios = Await ([Windows.Devices.Radios.Radio]::GetRadiosAsync()) "
    "([System.Collections.Generic.IReadOnlyList[Windows.Devices.Radios.Radio]])\n"
    "$bt = $radios | Where-Object { $_.Kind -eq 'Bluetooth' } | Select-Object -First 1\n";

// Prints the radio's state (On, Off, Disabled, Unknown) or none.
inline std::string radio_query_script() {
    return std::string(kRadioPrelude) + "if ($null -eq $bt) { 'none' } else { $bt.State.ToString() }\n";
}

// Switches the radio on or off; prints no-bt and succeeds without a radio.
// The access status the switch returns is discarded.
inline std::string radio_switch_script(bool on) {
    return std::string(kRadioPrelude) + "if ($null -eq $bt) { Write-Output 'no-bt'; exit 0 }\n" +
           "Await ($bt.SetStateAsync([Windows.Devices.Radios.RadioState]::" + (on ? "On" : "Off") +
           ")) ([Windows.Devices.Radios.RadioAccessStatus]) | Out-Null\n";
}

// Removes the clipboard-history folder given as a PowerShell single-quoted
// literal. -LiteralPath, so that brackets in the path are not wildcards.
inline std::string clipboard_folder_removal_script(std::string_view quoted_folder) {
    return "Remove-Item -LiteralPath " + std::string(quoted_folder) + " -Recurse -Force -ErrorAction SilentlyContinue";
}

}  // namespace orlix::checks
