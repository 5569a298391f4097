#pragma once
// The environment the Windows tools (PowerShell, reg.exe, taskkill.exe,
// cmd.exe) start with. The client's own environment is the candidate's to
// set (HKCU\Environment): COR_ENABLE_PROFILING, COR_PROFILER and
// COR_PROFILER_PATH load a DLL into Windows PowerShell's .NET before any
// statement runs, __PSLockdownPolicy changes what PowerShell allows, and a
// Path entry of the user's puts other programs before the system's. So the
// tools get the system's own values they need, and nothing else.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orlix::platform {

// What the system says, each folder without a final backslash; an empty
// folder is one the system did not give.
struct ToolEnvironmentSource {
    std::string windows_folder;  // GetSystemWindowsDirectoryW
    std::string system_folder;   // GetSystemDirectoryW
    std::string temporary_folder;
    std::string profile_folder;
    std::string roaming_app_data;
    std::string local_app_data;
    std::string program_data;
    std::string program_files;
    std::string program_files_x86;
    std::string program_files_x64;
    // GetNativeSystemInfo's wProcessorArchitecture, dwNumberOfProcessors,
    // wProcessorLevel and wProcessorRevision; a count of 0 when they were
    // not read.
    std::uint16_t processor_architecture = 0xffff;
    std::uint32_t processor_count = 0;
    std::uint16_t processor_level = 0;
    std::uint16_t processor_revision = 0;
};

using EnvironmentVariables = std::vector<std::pair<std::string, std::string>>;

// SystemRoot, windir, SystemDrive, ComSpec, PATHEXT, a Path of the system's
// folders (System32, the Windows folder, Wbem, Windows PowerShell's), TEMP,
// TMP, the profile and application-data folders, the program-files folders
// and the processor's variables. A variable whose value the system did not
// give is left out. Sorted by name with case ignored, as Windows keeps an
// environment block.
EnvironmentVariables tool_environment(const ToolEnvironmentSource& source);

// The block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT: each
// "name=value" in UTF-16 ended by a NUL, and one more NUL after the last.
std::u16string environment_block(const EnvironmentVariables& variables);

}  // namespace orlix::platform
