#pragma once
// An exclusive lock on a file, held while the object lives and dropped by the
// system when the process ends, however it ends (flock on POSIX, LockFileEx
// on Windows). Of several processes that share state on disk, the one that
// holds the lock owns it.

#include <filesystem>
#include <memory>

#include "core/result.h"

namespace orlix::platform {

class FileLock {
public:
    virtual ~FileLock() = default;
};

// Opens the file, creating it when missing, and takes its lock without
// waiting. Null when another open of the file holds the lock, in this process
// or another; the system's text when the file cannot be opened or locked. The
// file is never removed: a process that removed it could not tell whether
// another had opened it meanwhile.
Result<std::unique_ptr<FileLock>> try_lock_file(const std::filesystem::path& path);

}  // namespace orlix::platform
