#pragma once
// The PowerShell scripts of the service scan. What a service's installer or a
// certificate controls (the service's name and display name, the executable
// path, the signer's organisation) is stripped of the characters that
// separate fields and lines in the output, so that no service can move the
// fields of its line or add lines for another.

#include <string>
#include <vector>

namespace orlix {

// Prints "name|display name|executable" for every running service whose
// lower-cased name is not among `unsigned_allowed` (already quoted with
// quote_ps_names). The executable is a quoted path name up to its closing
// quote, whatever follows it; an unquoted one up to the first ".exe" that
// ends a path component (not "svchost.exe.d\\hider.exe"), else up to the
// first blank; trimmed and lower-cased without regard to the culture (a
// Turkish one would spell "I" as a dotless "ı"). Services without an
// executable are left out.
std::string service_script(const std::vector<std::string>& unsigned_allowed);

// Prints "path<TAB>True|False<TAB>organisation" for each path: whether the
// file carries a valid Authenticode signature, and the O= value of the
// signer's subject (empty when it is not valid or has none).
std::string signer_script(const std::vector<std::string>& paths);

}  // namespace orlix
