#pragma once
// The four system folders the scans judge paths by, lower-cased, and the name
// and path rules built on them. The folders come from the operating system's
// known folders, not from environment variables the candidate can set.

#include <string>
#include <string_view>

#include "platform/known_folders.h"

namespace orlix {

struct SystemRoots {
    std::string system_root;        // c:\windows
    std::string program_files;      // c:\program files
    std::string program_files_x86;  // c:\program files (x86)
    std::string program_data;       // c:\programdata
};

// The folders as the system reports them, lower-cased and otherwise as they
// come (a trailing backslash stays); a folder the system cannot give takes
// its default.
SystemRoots read_system_roots(platform::KnownFolders& folders);

// The process-wide roots, read from the platform by the first caller and
// fixed from then on.
const SystemRoots& system_roots();

// True for a lower-cased path in a system location: under the Windows folder,
// under <ProgramData>\microsoft\, or under a <ProgramFiles>\windows... folder
// other than <ProgramFiles>\windowsapps\.
bool is_system_path(std::string_view lowered_path, const SystemRoots& roots);

// Trimmed and lower-cased, then without one trailing ".mui" and then one
// trailing ".exe".
std::string normalize_image_name(std::string_view name);

}  // namespace orlix
