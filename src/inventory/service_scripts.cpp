/*
 * Two PowerShell templates, each completed by fill_placeholder at its "@({})" array. The service
 * script takes the allow-list names joined by commas. The signer script takes the paths as
 * powershell_path_list formats them.
 */
#include "service_scripts.h"

#include <string_view>

#include "running_app_scripts.h"

namespace orlix {
namespace {

// Each output line is read by parse_service_line. With -ErrorAction Stop a failing CIM query ends
// the script with an error instead of a partial list. Example: "C:\Windows\svchost.exe -k netsvcs"
// yields "c:\windows\svchost.exe", while a quoted "\"C:\A B\x.exe\" /r" yields "c:\a b\x.exe".
constexpr std::string_view kServiceScript =
    "\n"
    "$whitelist = @({})\n"
    "\n"
    "Get-CimInstance Win32_Service -Filter \"State='Running'\" -ErrorAction Stop |\n"
    "  ForEach-Object {\n"
    "    $svcName = $_.Name.ToLowerInvariant()\n"
    "    if ($whitelist -contains $svcName) { return }\n"
    "\n"
    "    $raw = \"$($_.PathName)\".Trim()\n"
    "    $exe = if ($raw -match '^\"([^\"]*)') { $Matches[1] } elseif ($raw -match '^(.+?\\.exe)(?=\\s|$)') { $Matches[1] } else { ($raw -split ' ')[0] }\n"
    "    $exe = $exe.Trim().ToLowerInvariant()\n"
    "    if ($exe.Length -eq 0) { return }\n"
    "    $fields = @($svcName, \"$($_.DisplayName)\", $exe) | ForEach-Object { $_ -replace '[|\\r\\n]', '' }\n"
    "\n"
    "    $fields -join '|'\n"
    "  }\n";

// SilentlyContinue makes a file that cannot be read print False instead of stopping the run. A
// quoted O= value is taken without its quotes: O="Ab, Cd" yields "Ab, Cd". An unquoted value is
// cut at the next comma and then trimmed.
constexpr std::string_view kSignerScript =
    "@({}) | ForEach-Object {\n"
    "  $p = $_\n"
    "  $valid = $false\n"
    "  $org = ''\n"
    "  $sig = Get-AuthenticodeSignature -LiteralPath $p -ErrorAction SilentlyContinue\n"
    "  if ($sig -and $sig.Status -eq 'Valid' -and $sig.SignerCertificate) {\n"
    "    $valid = $true\n"
    "    $subject = $sig.SignerCertificate.Subject\n"
    "    if ($subject -match 'O=(?:\"([^\"]+)\"|([^,]+))') {\n"
    "      $org = if ($Matches[1]) { $Matches[1] } else { $Matches[2].Trim() }\n"
    "    }\n"
    "  }\n"
    "  $org = $org -replace '[\\t\\r\\n]', ''\n"
    "  \"$p`t$valid`t$org\"\n"
    "}";

}  // namespace

// Names are joined with bare commas and inserted as given, because quoting is the caller's job. An
// empty allow list leaves the array empty, so no service is skipped.
std::string service_script(const std::vector<std::string>& unsigned_allowed) {
    std::string list;
    for (const auto& name : unsigned_allowed) {
        if (!list.empty()) list.push_back(',');
        list.append(name);
    }
    return fill_placeholder(kServiceScript, list);
}

std::string signer_script(const std::vector<std::string>& paths) {
    return fill_placeholder(kSignerScript, powershell_path_list(paths));
}

}  // namespace orlix
