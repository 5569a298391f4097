/*
 * Opens existing files as byte sources that own and close their handle, and tells whether a path's
 * metadata can be read. Both opens share read, write and delete, so a file another program has
 * open does not stop them.
 */
#include <windows.h>

#include "wide_text.h"
#include "windows_platform.h"

namespace orlix::platform::windows {
namespace {

class FileSource final : public ByteSource {
public:
    explicit FileSource(HANDLE file) : file_(file) {}
    ~FileSource() override { CloseHandle(file_); }
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
        DWORD got = 0;
        // Each read asks for at most 1 GiB so the size fits a DWORD; a 3 GiB request gets 1 GiB or
        // less.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
        if (!ReadFile(file_, buffer, wanted, &got, nullptr)) return std::nullopt;
        // At end of file ReadFile succeeds with zero bytes: 0 is the end, none a failure.
        return got;
    }

private:
    HANDLE file_;
};

}  // namespace

// Opening with no access and backup semantics reads the metadata of files and
// folders alike, following links.
bool WindowsFileSystem::metadata_readable(const std::string& path) {
    HANDLE entry = CreateFileW(to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL read = GetFileInformationByHandle(entry, &information);
    CloseHandle(entry);
    return read != FALSE;
}

std::unique_ptr<ByteSource> WindowsFileSystem::open_for_reading(const std::string& path) {
    HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<FileSource>(file);
}

}  // namespace orlix::platform::windows
