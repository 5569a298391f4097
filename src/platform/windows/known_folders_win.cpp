/*
 * Maps each KnownFolder value to its system folder id and asks SHGetKnownFolderPath for the path,
 * converted from UTF-16 to UTF-8.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "known_folder_path.h"
#include "wide_text.h"
#include "windows_platform.h"

namespace orlix::platform::windows {

std::optional<std::string> WindowsKnownFolders::path(KnownFolder folder) {
    const KNOWNFOLDERID* id = nullptr;
    switch (folder) {
        case KnownFolder::Windows: id = &FOLDERID_Windows; break;
        case KnownFolder::System: id = &FOLDERID_System; break;
        case KnownFolder::ProgramFiles: id = &FOLDERID_ProgramFiles; break;
        case KnownFolder::ProgramFilesX86: id = &FOLDERID_ProgramFilesX86; break;
        case KnownFolder::ProgramData: id = &FOLDERID_ProgramData; break;
        case KnownFolder::RoamingAppData: id = &FOLDERID_RoamingAppData; break;
        case KnownFolder::LocalAppData: id = &FOLDERID_LocalAppData; break;
    }
    // A value the switch does not list leaves id null and answers none.
    if (!id) return std::nullopt;
    return known_folder_path(*id);
}

std::optional<std::string> known_folder_path(REFKNOWNFOLDERID id) {
    PWSTR found = nullptr;
    // KF_FLAG_DEFAULT with no token asks for the current user's folder.
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found);
    std::optional<std::string> path;
    if (SUCCEEDED(result) && found) path = from_wide(found);
    // The string must be freed even when the call fails, so it is freed in every case;
    // CoTaskMemFree ignores null.
    CoTaskMemFree(found);
    return path;
}

}  // namespace orlix::platform::windows
