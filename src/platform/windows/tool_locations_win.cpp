// The tools live in the system directory, which comes from the system itself:
// neither the search path nor %SystemRoot% is consulted, since the candidate
// controls both.

#include <windows.h>

#include "wide_text.h"
#include "windows_platform.h"

namespace orlix::platform::windows {
namespace {

std::wstring system_directory() {
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32";
    return std::wstring(buffer, length);
}

}  // namespace

std::string WindowsToolLocations::path_of(Tool tool) {
    const std::wstring system = system_directory();
    switch (tool) {
        case Tool::PowerShell: return from_wide(system + L"\\WindowsPowerShell\\v1.0\\powershell.exe");
        case Tool::Reg: return from_wide(system + L"\\reg.exe");
        case Tool::Cmd: return from_wide(system + L"\\cmd.exe");
        case Tool::Taskkill: return from_wide(system + L"\\taskkill.exe");
    }
    return {};
}

}  // namespace orlix::platform::windows
