#pragma once
// The two file steps of a snapshot, per operating system: write a new file
// that nobody else has, and give it its final name without replacing one.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace orlix::session {

// "Permission denied (os error 13)": the system's text and its code.
Error os_error(int code);

// Creates the folder and every missing folder above it; a folder that exists
// already is fine.
Status create_folders(const std::filesystem::path& path);

// Creates `path`, which must not exist yet, and writes the bytes to it; a
// file it created and could not finish is removed again.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

// Gives the file at `from` the name `to`. Answers false, and leaves both
// alone, when `to` exists already.
Result<bool> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace orlix::session
