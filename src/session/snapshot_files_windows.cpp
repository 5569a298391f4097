#include <algorithm>
#include <limits>

#include <windows.h>

#include "platform/system_error_text.h"
#include "snapshot_files.h"

namespace orlix::session {
namespace {

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The Win32 error of making the folder, its missing parents first; 0 when it
// exists afterwards. A parent that exists as a file is left to the folder's
// own creation to report.
DWORD make_folder_chain(const std::filesystem::path& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) return 0;
    DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return is_folder(path) ? 0 : code;
    const std::filesystem::path parent = path.parent_path();
    if (code != ERROR_PATH_NOT_FOUND || parent.empty() || parent == path) return code;
    const DWORD parent_code = make_folder_chain(parent);
    if (parent_code != 0 && parent_code != ERROR_ALREADY_EXISTS) return parent_code;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return 0;
    code = ::GetLastError();
    return code == ERROR_ALREADY_EXISTS && is_folder(path) ? 0 : code;
}

}  // namespace

// Windows' own texts, by their Win32 codes: the C++ library's system
// category gives the ANSI code page's text (MSVC) or a text of its own
// (MinGW-w64).
Error os_error(int code) {
    return Error{platform::system_error_text(code) + " (os error " + std::to_string(code) + ")"};
}

// Through Win32 rather than std::filesystem, whose errors are not Win32 codes
// with every library.
Status create_folders(const std::filesystem::path& path) {
    if (const DWORD code = make_folder_chain(path); code != 0) return os_error(static_cast<int>(code));
    return ok_status();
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
