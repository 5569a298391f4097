#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "file_replace.h"
#include "system_error_text.h"

namespace orlix::platform {
namespace {

Status failed(int code, const std::filesystem::path& temporary) {
    ::unlink(temporary.c_str());
    return Error{system_error_text(code)};
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Status replace_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Error{system_error_text(errno)};
    // Without the flush a rename can reach the disk before the data, and a
    // power cut leaves an empty file under the final name.
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(code, temporary);
    }
    if (::close(fd) != 0) return failed(errno, temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return failed(errno, temporary);
    // The rename itself lasts once the folder's entry is on the disk.
    if (const int folder = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return ok_status();
}

// Nothing holds a file against removal here.
Status remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error{system_error_text(errno)};
    return ok_status();
}

}  // namespace orlix::platform
