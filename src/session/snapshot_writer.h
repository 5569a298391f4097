#pragma once
// Webcam snapshots: the front end's JPEG frame, as base64 text, written to
// "snap_{unix milliseconds}.jpg" in the "snapshots" folder of the
// application data folder. Evidence is never overwritten.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "wall_clock.h"

namespace orlix::session {

inline constexpr std::string_view kAppIdentifier = "com.orlix.halvane";
inline constexpr std::string_view kSnapshotsFolder = "snapshots";

// The application data folder: the roaming application data folder, then
// the application identifier. None when the roaming folder is unknown or not
// an absolute path.
std::optional<std::filesystem::path> app_data_folder(const std::optional<std::string>& roaming_app_data);

// Creates the snapshots folder, decodes the text and writes the bytes to a
// new file, answering its full path. The file appears whole or not at all: it
// is written under a temporary name and then linked into place. A name that
// is taken (two frames in one millisecond) gets a suffix, "snap_{ms}_1.jpg".
//
// Failures: "unknown path" when there is no application data folder; the
// operating system's text ("Permission denied (os error 13)") when the folder
// cannot be created or the file written; "base64 decode: " and the decoder's
// text for a bad payload, with the folder already created.
Result<std::string> save_webcam_snapshot(const std::optional<std::filesystem::path>& app_data,
                                         std::string_view data_base64, const WallClock& clock);

}  // namespace orlix::session
