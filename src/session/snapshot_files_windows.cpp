#include <algorithm>
#include <limits>
#include <system_error>

#include <windows.h>

#include "snapshot_files.h"

namespace orlix::session {

Error os_error(int code) {
    return Error{std::system_category().message(code) + " (os error " + std::to_string(code) + ")"};
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return os_error(static_cast<int>(::GetLastError()));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(
            std::min<std::size_t>(bytes.size() - written, std::numeric_limits<DWORD>::max()));
        DWORD done = 0;
        if (!::WriteFile(file, bytes.data() + written, chunk, &done, nullptr)) {
            const DWORD code = ::GetLastError();
            ::CloseHandle(file);
            ::DeleteFileW(path.c_str());
            return os_error(static_cast<int>(code));
        }
        written += done;
    }
    if (!::CloseHandle(file)) {
        const DWORD code = ::GetLastError();
        ::DeleteFileW(path.c_str());
        return os_error(static_cast<int>(code));
    }
    return ok_status();
}

Result<bool> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
    return os_error(static_cast<int>(code));
}

}  // namespace orlix::session
