/*
 * Builds the environment the Windows tools start with from the folders and processor details in a
 * ToolEnvironmentSource, then packs it into a UTF-16 block. tool_environment forms each variable,
 * drops those with an empty value and sorts the rest by upper-cased name; environment_block writes
 * them in that order.
 */
#include "tool_environment.h"

#include <algorithm>
#include <cstdio>

#include "text/text.h"

namespace orlix::platform {
namespace {

// What Windows sets PROCESSOR_ARCHITECTURE to for each architecture.
std::string architecture_name(std::uint16_t architecture) {
    // Any other code, including the source's default 0xffff, gives an empty name, so
    // PROCESSOR_ARCHITECTURE is left out; 0 means x86 and cannot stand for unread.
    switch (architecture) {
        case 0: return "x86";
        case 5: return "ARM";
        case 6: return "IA64";
        case 9: return "AMD64";
        case 12: return "ARM64";
    }
    return "";
}

std::string four_hex_digits(std::uint16_t value) {
    char digits[8];
    // Eight bytes hold the four digits of any 16-bit value and the NUL; 0x3a09 gives "3a09".
    std::snprintf(digits, sizeof digits, "%04x", value);
    return digits;
}

// The drive of a path such as "C:\Windows", or nothing.
std::string drive_of(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return "";
}

std::string joined_path(const ToolEnvironmentSource& source) {
    // Without the system folder there is no Path at all. With "C:\Windows\System32" and
    // "C:\Windows" the result is
    // "C:\Windows\System32;C:\Windows;C:\Windows\System32\Wbem;C:\Windows\System32\WindowsPowerShell\v1.0".
    if (source.system_folder.empty()) return "";
    const std::string& system = source.system_folder;
    std::string path = system;
    if (!source.windows_folder.empty()) path += ";" + source.windows_folder;
    return path + ";" + system + "\\Wbem;" + system + "\\WindowsPowerShell\\v1.0";
}

// Windows orders names as their upper case does: "_" after the letters.
std::string upper_ascii(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace

EnvironmentVariables tool_environment(const ToolEnvironmentSource& source) {
    const std::string system = source.system_folder;
    // The system information was read: no system has no processor.
    const bool processor_read = source.processor_count != 0;
    EnvironmentVariables all = {
        {"SystemRoot", source.windows_folder},
        {"windir", source.windows_folder},
        {"SystemDrive", drive_of(source.windows_folder)},
        {"ComSpec", system.empty() ? "" : system + "\\cmd.exe"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"Path", joined_path(source)},
        {"TEMP", source.temporary_folder},
        {"TMP", source.temporary_folder},
        {"USERPROFILE", source.profile_folder},
        {"APPDATA", source.roaming_app_data},
        {"LOCALAPPDATA", source.local_app_data},
        {"ProgramData", source.program_data},
        {"ALLUSERSPROFILE", source.program_data},
        {"ProgramFiles", source.program_files},
        {"ProgramFiles(x86)", source.program_files_x86},
        {"ProgramW6432", source.program_files_x64},
        {"PROCESSOR_ARCHITECTURE", architecture_name(source.processor_architecture)},
        {"NUMBER_OF_PROCESSORS", processor_read ? std::to_string(source.processor_count) : ""},
        {"PROCESSOR_LEVEL", processor_read ? std::to_string(source.processor_level) : ""},
        {"PROCESSOR_REVISION", processor_read ? four_hex_digits(source.processor_revision) : ""},
    };
    // Empty values are dropped here, so a folder or processor field the system did not give yields
    // no variable.
    EnvironmentVariables given;
    for (auto& variable : all)
        if (!variable.second.empty()) given.push_back(std::move(variable));
    // Comparing upper-cased names puts "ProgramFiles" before "ProgramFiles(x86)", a prefix before
    // its longer forms.
    std::sort(given.begin(), given.end(),
              [](const auto& a, const auto& b) { return upper_ascii(a.first) < upper_ascii(b.first); });
    return given;
}

std::u16string environment_block(const EnvironmentVariables& variables) {
    std::u16string block;
    for (const auto& [name, value] : variables) {
        block += text::encode_utf16(name + "=" + value);
        block.push_back(u'\0');
    }
    // An empty block is two NULs.
    if (block.empty()) block.push_back(u'\0');
    // Ends the block: after "A=1" and its NUL this gives "A=1\0\0"; with no variables it is the
    // second of the two NULs.
    block.push_back(u'\0');
    return block;
}

}  // namespace orlix::platform
