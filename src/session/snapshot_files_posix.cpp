/*
 * Implements the snapshot file steps with POSIX calls. Errors carry errno through os_error. A new
 * file is created exclusively and written in a loop. The final name is given through a hard link,
 * so an existing name is never replaced.
 */
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/system_error_text.h"
#include "snapshot_files.h"

namespace orlix::session {

Error os_error(int code) {
    return Error{platform::system_error_text(code) + " (os error " + std::to_string(code) + ")"};
}

Status create_folders(const std::filesystem::path& path) {
    std::error_code failure;
    std::filesystem::create_directories(path, failure);
    if (failure) return os_error(failure.value());
    return ok_status();
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_EXCL makes the open fail with EEXIST when the name exists, so no other file is truncated;
    // 0600 gives access to the owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return os_error(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // A signal-interrupted write is retried, and a short write continues from the new offset.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close and unlink can overwrite it.
            const int code = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return os_error(code);
        }
        written += static_cast<std::size_t>(n);
    }
    // close can still report a failed write, so the file counts as unfinished and is removed.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(path.c_str());
        return os_error(code);
    }
    return ok_status();
}

Result<bool> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A hard link fails on a taken name where rename() would replace it.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return os_error(errno);
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace orlix::session
