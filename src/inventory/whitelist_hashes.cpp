/*
 * Lower-cases the essential names and removes duplicates, hashes each name found in the system
 * folders, and then fills the gaps from running processes. A name already hashed from a folder is
 * never hashed again from a process.
 */
#include "whitelist_hashes.h"

#include <set>

#include "digest.h"
#include "text/text.h"
#include "whitelist_loaders.h"

namespace orlix {
namespace {

std::optional<std::string> digest_from_system_folders(platform::FileSystem& files, const SystemRoots& roots,
                                                      const std::string& name) {
    // system32 is tried first. syswow64 is tried only when the system32 copy is absent or cannot
    // be hashed.
    for (const char* folder : {"\\system32\\", "\\syswow64\\"}) {
        // Example: roots.system_root "c:\windows" with a name "x.exe" gives
        // "c:\windows\system32\x.exe".
        const std::string candidate = roots.system_root + folder + name;
        // A file whose metadata cannot be read is skipped without attempting to hash it.
        if (!files.metadata_readable(candidate)) continue;
        if (auto digest = sha256_file_hex(files, candidate)) return digest;
    }
    return std::nullopt;
}

std::string without_long_path_prefix(std::string path) {
    // rfind at position 0 is a starts-with test: "\\?\c:\a.exe" becomes "c:\a.exe".
    if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
    return path;
}

}  // namespace

std::map<std::string, std::string> hash_whitelisted_executables(platform::Platform& platform,
                                                                const SystemRoots& roots) {
    const auto essential = load_essential_names();
    std::set<std::string> lowered;
    // The std::set merges names that differ only in case.
    for (const auto& name : essential) lowered.insert(text::to_lower(name));

    std::map<std::string, std::string> digests;
    for (const auto& name : lowered) {
        if (auto digest = digest_from_system_folders(platform.files(), roots, name)) digests.emplace(name, *digest);
    }
    for (const auto& process : platform.processes().snapshot()) {
        const std::string name = text::executable_match_key(process.name);
        // This skips names that are already hashed, are not essential, or have no executable path.
        // A failed hash leaves the name open for a later process with the same name.
        if (digests.count(name) || !lowered.count(name) || !process.executable_path) continue;
        const std::string path = without_long_path_prefix(text::to_lower(*process.executable_path));
        if (auto digest = sha256_file_hex(platform.files(), path)) digests.emplace(name, *digest);
    }
    return digests;
}

std::map<std::string, std::string> hash_whitelisted_executables() {
    return hash_whitelisted_executables(platform::platform(), system_roots());
}

}  // namespace orlix
