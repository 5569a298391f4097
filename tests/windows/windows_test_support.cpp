/*
 * Removes folder trees depth first and gives each test a folder of its own under the temporary
 * folder, named by the process id and the given name, which is emptied before use and removed
 * again with its ScratchFolder.
 */
#include "windows_test_support.h"

namespace orlix::testing::windows {

void remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring entry = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(entry);
            } else {
                // DeleteFileW refuses read-only files, so the attributes are reset first; failures
                // of either call are ignored.
                SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(entry.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

ScratchFolder::ScratchFolder(std::wstring_view name) {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    // GetTempPathW's answer ends in a backslash, so the name follows it directly, e.g.
    // ...\Temp\orlix-4120-locks.
    path_ = std::wstring(temp, length) + L"orlix-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::wstring(name);
    remove_tree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { remove_tree(path_); }

}  // namespace orlix::testing::windows
