#pragma once
// The PowerShell scripts of the running-application scan. Free text that a
// program's author controls (its file description, its version names) is
// stripped of the characters that separate fields and lines in the output,
// so that no program can move the fields of a line or add lines.

#include <string>
#include <string_view>
#include <vector>

namespace orlix {

// Lists the processes with a main window and a non-empty title, one line each:
// "pid|process name|file description or process name|executable path".
extern const std::string_view kWindowedProcessScript;

// Writes "path<TAB>True" for each path that carries a valid Authenticode
// signature by Microsoft itself, chained to one of Microsoft's public roots,
// and "path<TAB>False" for every other.
std::string signature_batch_script(const std::vector<std::string>& paths);

// Writes "path<TAB>OriginalFilename<TAB>InternalName" for each path; a name
// that cannot be read is empty.
std::string version_name_batch_script(const std::vector<std::string>& paths);

// The paths as single-quoted PowerShell strings joined by ",".
std::string powershell_path_list(const std::vector<std::string>& paths);

// The script with its one "{}" replaced by `data` (already quoted).
std::string fill_placeholder(std::string_view script, const std::string& data);

}  // namespace orlix
