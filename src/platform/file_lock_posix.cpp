#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "file_lock.h"
#include "system_error_text.h"

namespace orlix::platform {
namespace {

class FlockedFile final : public FileLock {
public:
    explicit FlockedFile(int fd) : fd_(fd) {}
    ~FlockedFile() override { ::close(fd_); }  // closing the descriptor drops the lock

private:
    int fd_;
};

}  // namespace

Result<std::unique_ptr<FileLock>> try_lock_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Error{system_error_text(errno)};
    // flock locks belong to the open file description, so a second open in
    // this process is refused like another process.
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return std::unique_ptr<FileLock>();
        return Error{system_error_text(code)};
    }
    return std::unique_ptr<FileLock>(std::make_unique<FlockedFile>(fd));
}

}  // namespace orlix::platform
