#include <windows.h>

#include "platform/file_lock.h"
#include "wide_text.h"

namespace orlix::platform {
namespace {

class LockedFile final : public FileLock {
public:
    explicit LockedFile(HANDLE file) : file_(file) {}
    ~LockedFile() override { CloseHandle(file_); }  // closing the handle drops the lock

private:
    HANDLE file_;
};

}  // namespace

Result<std::unique_ptr<FileLock>> try_lock_file(const std::filesystem::path& path) {
    // No FILE_SHARE_DELETE: while the lock is held, nobody can remove or
    // rename the file and lock a new one under its name.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Error{windows::system_error_text(GetLastError())};
    // Byte ranges are locked per handle: a second handle of this process is
    // refused like another process.
    OVERLAPPED first_byte{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first_byte)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        if (code == ERROR_LOCK_VIOLATION) return std::unique_ptr<FileLock>();
        return Error{windows::system_error_text(code)};
    }
    return std::unique_ptr<FileLock>(std::make_unique<LockedFile>(file));
}

}  // namespace orlix::platform
