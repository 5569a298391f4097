#pragma once
// A folder the system knows by its id (SHGetKnownFolderPath), in UTF-8,
// without a final backslash; none when the system gives none.

#include <windows.h>
#include <shtypes.h>

#include <optional>
#include <string>

namespace orlix::platform::windows {

std::optional<std::string> known_folder_path(REFKNOWNFOLDERID id);

}  // namespace orlix::platform::windows
