#pragma once
// System and user folders, from the operating system rather than from
// environment variables that the candidate can set.

#include <optional>
#include <string>

namespace orlix::platform {

enum class KnownFolder {
    Windows,          // C:\Windows
    System,           // C:\Windows\System32
    ProgramFiles,
    ProgramFilesX86,
    ProgramData,
    RoamingAppData,   // the user's roaming application data
    LocalAppData,
};

class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    virtual std::optional<std::string> path(KnownFolder folder) = 0;
};

}  // namespace orlix::platform
