/*
 * Holds the scan's PowerShell scripts and builds the two batch scripts. It does this by splicing a
 * comma-joined list of single-quoted paths into the placeholder. Quoting each path with
 * ps_single_quoted keeps it a literal inside @(...). The windowed-process script writes
 * pipe-separated lines, and the batches write tab-separated lines that begin with the path as it
 * was given.
 */
#include "running_app_scripts.h"

#include "powershell_quoting.h"

namespace orlix {
namespace {

// For each path, a Valid Authenticode status leads to building the signer's chain without
// revocation checks. The verdict is True only when the root's thumbprint is in $msRoots and the
// signer's subject matches one of the two publisher patterns. An exception leaves it False.
constexpr std::string_view kSignatureBatchScript =
    "$msRoots = @(\n"
    "  'CDD4EEAE6000AC7F40C3802C171E30148030C072', # Microsoft Root Certificate Authority\n"
    "  'A43489159A520F0D93D032CCAF37E7FE20A8B419', # Microsoft Root Authority\n"
    "  '3B1EFD3A66EA28B16697394703A72CA340A05BD5', # Microsoft Root Certificate Authority 2010\n"
    "  '8F43288AD272F3103B6FB1428485EA3014C0BCFE', # Microsoft Root Certificate Authority 2011\n"
    "  '1085B6B2B70AA20CD7F9A9E6B90FD4AD4E1B7D9D', # Microsoft ECC Root Certificate Authority 2017\n"
    "  '06F1AA330B927B753A40E68CDF22E34BCBEF3352'  # Microsoft ECC Root Certificate Authority 2015\n"
    ")\n"
    "@({}) | ForEach-Object {\n"
    "  $sig = Get-AuthenticodeSignature -LiteralPath $_ -ErrorAction SilentlyContinue\n"
    "  $trusted = $false\n"
    "  if ($sig.Status -eq 'Valid') {\n"
    "    $chain = New-Object System.Security.Cryptography.X509Certificates.X509Chain\n"
    "    $chain.ChainPolicy.RevocationMode = 'NoCheck'\n"
    "    try {\n"
    "      [void]$chain.Build($sig.SignerCertificate)\n"
    "      $root = $chain.ChainElements[$chain.ChainElements.Count - 1].Certificate\n"
    "      $trustedRoot = $msRoots -contains $root.Thumbprint.ToUpper()\n"
    "      $subject = $sig.SignerCertificate.Subject\n"
    "      $msPublisher = ($subject -match 'O=Microsoft Corporation') -or ($subject -match 'CN=Microsoft Windows')\n"
    "      $trusted = $trustedRoot -and $msPublisher\n"
    "    } catch {}\n"
    "    $chain.Dispose()\n"
    "  }\n"
    "  \"$_`t$trusted\"\n"
    "}";

// With -ErrorAction Stop, a missing or unreadable file throws into the catch and both names stay
// empty. Removing tabs and line breaks keeps exactly one three-field line per path.
constexpr std::string_view kVersionNameBatchScript =
    "@({}) | ForEach-Object {\n"
    "  $o = ''; $i = ''\n"
    "  try {\n"
    "    $vi = (Get-Item -LiteralPath $_ -ErrorAction Stop).VersionInfo\n"
    "    if ($vi) { $o = \"$($vi.OriginalFilename)\"; $i = \"$($vi.InternalName)\" }\n"
    "  } catch {}\n"
    "  $o = $o -replace '[\\t\\r\\n]', ''; $i = $i -replace '[\\t\\r\\n]', ''\n"
    "  \"$_`t$o`t$i\"\n"
    "}";

}  // namespace

// Keeps only processes with a main window handle and a non-empty title. The display is the trimmed
// FileDescription when it can be read, else the process name, with '|' and line breaks removed. An
// unreadable Path leaves an empty fourth field, which parse_process_line treats as no path.
const std::string_view kWindowedProcessScript =
    "Get-Process -ErrorAction Stop | Where-Object { $_.MainWindowHandle -ne 0 -and $_.MainWindowTitle -ne '' } | ForEach-Object {\n"
    "  $display = $_.ProcessName\n"
    "  $p = ''\n"
    "  try {\n"
    "    $p = if ($_.Path) { $_.Path } else { '' }\n"
    "    if ($p) {\n"
    "      $ver = [System.Diagnostics.FileVersionInfo]::GetVersionInfo($p)\n"
    "      if ($ver.FileDescription -and $ver.FileDescription.Trim()) {\n"
    "        $display = $ver.FileDescription.Trim()\n"
    "      }\n"
    "    }\n"
    "  } catch {}\n"
    "  $display = $display -replace '[|\\r\\n]', ''\n"
    "  \"$($_.Id)|$($_.ProcessName)|$display|$p\"\n"
    "}";

std::string signature_batch_script(const std::vector<std::string>& paths) {
    return fill_placeholder(kSignatureBatchScript, powershell_path_list(paths));
}

std::string version_name_batch_script(const std::vector<std::string>& paths) {
    return fill_placeholder(kVersionNameBatchScript, powershell_path_list(paths));
}

std::string fill_placeholder(std::string_view script, const std::string& data) {
    std::string text(script);
    // Only the first "{}" is replaced; in both batch scripts that is the one inside @(...), which
    // comes before their empty catch {} blocks.
    text.replace(text.find("{}"), 2, data);
    return text;
}

std::string powershell_path_list(const std::vector<std::string>& paths) {
    std::string list;
    for (const auto& path : paths) {
        // An empty list gives "@()", so the batch script writes no lines.
        if (!list.empty()) list.push_back(',');
        list.append(ps_single_quoted(path));
    }
    return list;
}

}  // namespace orlix
