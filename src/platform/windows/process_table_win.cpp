/*
 * Reads and ends processes through Win32. snapshot walks a Toolhelp process snapshot and, for each
 * entry, opens the process again to read its full image path; that path stays empty when the open
 * or the query fails. terminate ends a process by pid with exit code 1. terminate_if_named reads
 * the image path through the same handle it will end the process with, and ends it only when the
 * caller's predicate accepts the file name after the last separator. Each function here closes the
 * handles it opened on every return path.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "wide_text.h"
#include "windows_platform.h"

namespace orlix::platform::windows {
namespace {

std::optional<std::string> image_path_of(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return std::nullopt;
    // 32768 wide characters is enough for the longest extended-length path; on success the call
    // overwrites size with the characters written, without the terminator.
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    const BOOL ok = QueryFullProcessImageNameW(process, 0, buffer.data(), &size);
    CloseHandle(process);
    if (!ok) return std::nullopt;
    return from_wide(std::wstring_view(buffer.data(), size));
}

}  // namespace

std::vector<ProcessInfo> WindowsProcessTable::snapshot() {
    std::vector<ProcessInfo> processes;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot gives an empty list, which callers cannot tell apart from a system with no
    // processes.
    if (snapshot == INVALID_HANDLE_VALUE) return processes;
    PROCESSENTRY32W entry{};
    // dwSize must be set before Process32FirstW reads the entry, or the walk fails at once.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        ProcessInfo info;
        info.pid = entry.th32ProcessID;
        info.name = from_wide(entry.szExeFile);
        info.executable_path = image_path_of(entry.th32ProcessID);
        processes.push_back(std::move(info));
    }
    CloseHandle(snapshot);
    return processes;
}

bool WindowsProcessTable::terminate(std::uint32_t pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process) return false;
    const BOOL ended = TerminateProcess(process, 1);
    CloseHandle(process);
    return ended != FALSE;
}

Termination WindowsProcessTable::terminate_if_named(std::uint32_t pid,
                                                    const std::function<bool(std::string_view)>& is_expected) {
    // The name is read from the very process object that is then ended: a
    // handle keeps its process, so a pid reused in between cannot slip in.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // OpenProcess reports ERROR_INVALID_PARAMETER when no process has this pid, so a pid that is
    // already gone counts as NotThatProcess; access denied and every other error count as Failed.
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER ? Termination::NotThatProcess : Termination::Failed;
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
        CloseHandle(process);
        return Termination::Failed;
    }
    const std::string path = from_wide(std::wstring_view(buffer.data(), size));
    // Both separators are looked for: C:\Tools\app.exe gives "app.exe", and a path with no
    // separator is passed on whole.
    const auto separator = path.find_last_of("\\/");
    const std::string_view image = separator == std::string::npos ? std::string_view(path)
                                                                   : std::string_view(path).substr(separator + 1);
    if (!is_expected(image)) {
        CloseHandle(process);
        return Termination::NotThatProcess;
    }
    const BOOL ended = TerminateProcess(process, 1);
    CloseHandle(process);
    return ended ? Termination::Ended : Termination::Failed;
}

std::uint32_t WindowsProcessTable::own_pid() { return GetCurrentProcessId(); }

std::optional<std::string> WindowsProcessTable::own_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        // A length equal to the buffer size means the path was cut short, so the buffer doubles:
        // 260, 520 and so on up to 33280 characters, after which the path is given up.
        if (length < buffer.size()) return from_wide(std::wstring_view(buffer.data(), length));
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace orlix::platform::windows
