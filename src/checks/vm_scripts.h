#pragma once
// The PowerShell scripts of the virtual-machine and Hyper-V probes and
// controls. They carry no data from outside: each is run exactly as written.

#include <string_view>

namespace orlix::checks {

inline constexpr std::string_view kComputerModelScript =
    "(Get-CimInstance Win32_ComputerSystem).Model + '|' + (Get-CimInstance Win32_ComputerSystem).Manufacturer";

inline constexpr std::string_view kBiosSerialScript = "(Get-CimInstance Win32_BIOS).SerialNumber";

// Prints True or False; a machine without the Hyper-V module prints an error
// or nothing, which counts as False.
inline constexpr std::string_view kHyperVGuestsRunningScript =
    "@(Get-VM -ErrorAction SilentlyContinue | Where-Object { $_.State -eq 'Running' }).Count -gt 0";

inline constexpr std::string_view kStopHyperVServiceScript = "Stop-Service vmms -Force -ErrorAction SilentlyContinue";
inline constexpr std::string_view kStartHyperVServiceScript = "Start-Service vmms -ErrorAction SilentlyContinue";

}  // namespace orlix::checks
