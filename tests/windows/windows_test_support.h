#pragma once
// What the Windows tests share. Conversions here use Win32's own UTF-8 code
// page, so that the tests check the product's conversions against the
// system's rather than against themselves.

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orlix::testing::windows {

// Letters of several scripts, a symbol outside the basic plane and a dash.
inline constexpr std::string_view kNonAsciiText = "Łukasz Żółć — Ölçü 日本語 😀";

inline std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

inline std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Wine's ntdll exports its version; Windows' does not.
inline bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline bool text_ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The system's text for an error code, as FormatMessageW gives it, without
// the line end.
inline std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return utf8(text);
}

// True once no process has the pid, or the one that has it has ended.
inline bool process_has_ended(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Waits for a process to end, as an event: the bound only keeps a broken
// build from hanging the test run.
inline bool await_process_end(DWORD pid, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, static_cast<DWORD>(bound.count())) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Ends the processes it was given when it goes, so that a failed test
// leaves nothing running that holds the test run's pipes.
class ProcessSweeper {
public:
    ProcessSweeper() = default;
    ProcessSweeper(const ProcessSweeper&) = delete;
    ProcessSweeper& operator=(const ProcessSweeper&) = delete;
    ~ProcessSweeper() {
        for (const DWORD pid : pids_) {
            if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
                TerminateProcess(process, 1);
                CloseHandle(process);
            }
        }
    }
    void add(DWORD pid) { pids_.push_back(pid); }

private:
    std::vector<DWORD> pids_;
};

// A folder of its own under the temporary folder, removed with its content.
class ScratchFolder {
public:
    explicit ScratchFolder(std::wstring_view name);
    ~ScratchFolder();
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

void remove_tree(const std::wstring& path);

}  // namespace orlix::testing::windows
