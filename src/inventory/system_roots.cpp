/*
 * Reads four known folders once into process-wide SystemRoots and offers prefix tests over them.
 * Each folder is lower-cased, or takes a lower-case default when the system cannot give it. The
 * tests are plain string-prefix comparisons, so every path passed in must already be lower-cased.
 */
#include "system_roots.h"

#include "platform/platform.h"
#include "text/text.h"

namespace orlix {
namespace {

// substr clamps its length, so a text shorter than the prefix gives false instead of throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Only one occurrence is removed: "a.exe.exe" becomes "a.exe".
std::string strip_suffix(std::string text, std::string_view suffix) {
    if (text.size() >= suffix.size() && std::string_view(text).substr(text.size() - suffix.size()) == suffix)
        text.resize(text.size() - suffix.size());
    return text;
}

std::string folder_or(platform::KnownFolders& folders, platform::KnownFolder folder, std::string_view fallback) {
    const auto path = folders.path(folder);
    return path ? text::to_lower(*path) : std::string(fallback);
}

}  // namespace

SystemRoots read_system_roots(platform::KnownFolders& folders) {
    using platform::KnownFolder;
    return SystemRoots{
        folder_or(folders, KnownFolder::Windows, "c:\\windows"),
        folder_or(folders, KnownFolder::ProgramFiles, "c:\\program files"),
        folder_or(folders, KnownFolder::ProgramFilesX86, "c:\\program files (x86)"),
        folder_or(folders, KnownFolder::ProgramData, "c:\\programdata"),
    };
}

const SystemRoots& system_roots() {
    // The function-local static is initialised once, even under concurrent first calls. Later
    // changes to the folders are not seen.
    static const SystemRoots roots = read_system_roots(platform::platform().folders());
    return roots;
}

bool is_system_path(std::string_view lowered_path, const SystemRoots& roots) {
    // The appended backslash keeps "c:\windowsold\x" from counting as "c:\windows".
    if (starts_with(lowered_path, roots.system_root + "\\")) return true;
    if (starts_with(lowered_path, roots.program_data + "\\microsoft\\")) return true;
    // No separator is appended, so both "c:\program files\windows defender\..." and "c:\program
    // files\windows nt\..." match.
    const std::string windows_folders = roots.program_files + "\\windows";
    if (!starts_with(lowered_path, windows_folders)) return false;
    // <ProgramFiles>\windowsapps\ holds Store applications, not the system.
    const std::string_view rest = lowered_path.substr(windows_folders.size());
    // For "c:\program files\windowsapps\x", rest is "apps\x", so the path is a Store folder and
    // not a system one. For "...\windowsappsx\..." the fifth character is "x", so that path stays
    // a system one.
    const bool store_folder = rest.size() >= 5 && starts_with(rest, "apps") && (rest[4] == '\\' || rest[4] == '/');
    return !store_folder;
}

std::string normalize_image_name(std::string_view name) {
    // Example: "  Setup.EXE.mui " becomes "setup.exe.mui", then "setup.exe", then "setup".
    std::string normalized = text::to_lower(text::trim(name));
    normalized = strip_suffix(std::move(normalized), ".mui");
    return strip_suffix(std::move(normalized), ".exe");
}

}  // namespace orlix
