#pragma once
// Replacing a small file whole, so that after a crash or a power cut a reader
// finds the old content or the new one, never a part of either: the bytes go
// to a temporary file beside it, reach the disk, and the temporary file is
// renamed over the old one.
//
// On Windows an antivirus, indexer or backup tool may hold the file or its
// temporary file open for a moment, and the rename or the removal is refused
// meanwhile: both are tried again for about two seconds before they fail.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace orlix::platform {

// The temporary file is the path followed by ".tmp"; only one writer at a
// time may replace a given file. The error is the system's text; the
// temporary file is removed again after a failure.
Status replace_file(const std::filesystem::path& path, std::string_view bytes);

// Removes the file; one that is not there is no failure. The error is the
// system's text.
Status remove_file(const std::filesystem::path& path);

}  // namespace orlix::platform
