#pragma once
// Emptying the clipboard history, and the monitor's enforcement that keeps
// it off. Both are tasks whose whole body runs on the blocking pool.

#include <chrono>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/platform.h"

namespace orlix::checks {

using platform::Platform;

// Clears the history, deletes every item still listed, then removes the
// user's clipboard-history folder. Every failure is ignored; the current
// clipboard content is left alone.
void clear_clipboard_history(Platform& platform, std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// When the user has history on and no policy forbids it: switches it off as
// disable_clipboard_history does, empties it, and answers true. Otherwise
// false, nothing changed. Fails only when reg.exe cannot run for the
// switch-off (its text); the history is then not emptied.
Result<bool> enforce_clipboard_history_off(Platform& platform,
                                           std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// The parts, for tests and reuse.

// The clipboard-history folder under the local application data folder that
// the system reports; none when it reports none.
std::optional<std::string> clipboard_history_folder(Platform& platform);

}  // namespace orlix::checks
