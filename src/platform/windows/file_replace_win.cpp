#include <windows.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/file_replace.h"
#include "wide_text.h"

namespace orlix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long a file another program holds is waited for.
constexpr auto kHeldFor = std::chrono::seconds(2);

// The errors of a file that another program has open without sharing it for
// removal, or has locked: an antivirus, an indexer or a backup tool lets go
// of it a moment later.
bool held_by_another(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
}

// Runs the step until it succeeds, fails another way, or the file stays held
// past kHeldFor. Answers ERROR_SUCCESS or the last error.
template <typename Step>
DWORD retried_while_held(Step step) {
    const auto give_up = Clock::now() + kHeldFor;
    DWORD pause_ms = 10;
    while (!step()) {
        const DWORD code = GetLastError();
        if (!held_by_another(code) || Clock::now() >= give_up) return code;
        Sleep(pause_ms);
        pause_ms = std::min<DWORD>(pause_ms * 2, 200);
    }
    return ERROR_SUCCESS;
}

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
    // The flush above is what makes the contents last. Write-through waits
    // for the disk only in a move done as copy and delete, which a rename
    // beside the file never is: the rename lasts once the file system commits
    // it, and a power cut before that leaves the old content, never a part.
    const DWORD moved = retried_while_held([&] {
        return MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (moved != ERROR_SUCCESS) return failed(moved, temporary);
    return ok_status();
}

Status remove_file(const std::filesystem::path& path) {
    const DWORD removed = retried_while_held([&] {
        if (DeleteFileW(path.c_str())) return true;
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    });
    if (removed != ERROR_SUCCESS) return Error{windows::system_error_text(removed)};
    return ok_status();
}

}  // namespace orlix::platform
