// The values come from the system's calls, never from the client's
// environment, except the temporary folder: GetTempPathW takes it from TMP or
// TEMP, as every program of the user's does, and no code is loaded from it.

#include "tool_environment_win.h"

#include <windows.h>
#include <knownfolders.h>

#include "known_folder_path.h"
#include "platform/tool_environment.h"
#include "wide_text.h"

namespace orlix::platform::windows {
namespace {

std::string without_final_backslash(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return from_wide(path);
}

std::string known_folder(REFKNOWNFOLDERID id) { return known_folder_path(id).value_or(""); }

std::string folder_from(UINT (*call)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = call(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return "";
    return without_final_backslash(std::wstring(buffer, length));
}

UINT windows_folder(LPWSTR buffer, UINT size) { return GetSystemWindowsDirectoryW(buffer, size); }
UINT system_folder(LPWSTR buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }
UINT temporary_folder(LPWSTR buffer, UINT size) { return GetTempPathW(size, buffer); }

std::wstring built_block() {
    ToolEnvironmentSource source;
    source.windows_folder = folder_from(windows_folder);
    source.system_folder = folder_from(system_folder);
    source.temporary_folder = folder_from(temporary_folder);
    source.profile_folder = known_folder(FOLDERID_Profile);
    source.roaming_app_data = known_folder(FOLDERID_RoamingAppData);
    source.local_app_data = known_folder(FOLDERID_LocalAppData);
    source.program_data = known_folder(FOLDERID_ProgramData);
    source.program_files = known_folder(FOLDERID_ProgramFiles);
    source.program_files_x86 = known_folder(FOLDERID_ProgramFilesX86);
    source.program_files_x64 = known_folder(FOLDERID_ProgramFilesX64);
    // The tools in the system folder are the system's native programs.
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    source.processor_architecture = system.wProcessorArchitecture;
    source.processor_count = system.dwNumberOfProcessors;
    source.processor_level = system.wProcessorLevel;
    source.processor_revision = system.wProcessorRevision;
    const std::u16string block = environment_block(tool_environment(source));
    return std::wstring(block.begin(), block.end());
}

}  // namespace

std::wstring tool_environment_block() {
    // What the system says of itself does not change while the client runs,
    // and every tool the checks start asks for it.
    static const std::wstring block = built_block();
    return block;
}

}  // namespace orlix::platform::windows
