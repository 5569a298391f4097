#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/file_replace.h"
#include "wide_text.h"

namespace orlix::platform {
namespace {

Status failed(DWORD code, const std::filesystem::path& temporary) {
    DeleteFileW(temporary.c_str());
    return Error{windows::system_error_text(code)};
}

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
        DWORD done = 0;
        if (!WriteFile(file, bytes.data(), chunk, &done, nullptr)) return false;
        bytes.remove_prefix(done);
    }
    return true;
}

}  // namespace

Status replace_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Error{windows::system_error_text(GetLastError())};
    // Without the flush the rename can reach the disk before the data, and a
    // power cut leaves an empty file under the final name.
    if (!write_all(file, bytes) || !FlushFileBuffers(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        return failed(code, temporary);
    }
    if (!CloseHandle(file)) return failed(GetLastError(), temporary);
    // Write-through: the move returns once it is on the disk.
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failed(GetLastError(), temporary);
    return ok_status();
}

}  // namespace orlix::platform
