#pragma once
// Windows PowerShell looks for modules in the user's own Documents folder
// first, so a module placed there under the name of one that ships with
// Windows (CimCmdlets, PnpDevice, Microsoft.PowerShell.Security, ...) would
// answer Get-CimInstance, Get-PnpDevice or Get-AuthenticodeSignature for the
// checks. This statement, given to PowerShell before anything else, leaves
// only PowerShell's own module folder, which a standard user cannot write.

#include <string_view>

namespace orlix::platform {

inline constexpr std::string_view kPowerShellModulePath = "$env:PSModulePath = $PSHOME + '\\Modules';";

}  // namespace orlix::platform
