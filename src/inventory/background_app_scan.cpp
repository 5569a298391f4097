/*
 * Finds running programs named in a blocklist that maps executable match keys to display names;
 * the overload without arguments only supplies the live process table and embedded blocklist.
 */
#include "background_app_scan.h"

#include <unordered_set>

#include "platform/platform.h"
#include "text/text.h"
#include "whitelist_loaders.h"

namespace orlix {

std::vector<AppEntry> scan_background_apps(platform::ProcessTable& processes,
                                           const std::map<std::string, std::string>& blocklist) {
    std::vector<AppEntry> entries;
    if (blocklist.empty()) return entries;
    const auto own_pid = processes.own_pid();
    std::unordered_set<std::string> listed_display_names;
    for (const auto& process : processes.snapshot()) {
        // The client's own process is skipped even when its name is listed.
        if (process.pid == own_pid) continue;
        const auto listed = blocklist.find(text::executable_match_key(process.name));
        if (listed == blocklist.end()) continue;
        // Several executables can share one display name; the first one running stands for all.
        if (!listed_display_names.insert(listed->second).second) continue;
        // Each entry starts as not allowed and carries the pid of the process that claimed its
        // display name.
        entries.push_back(AppEntry{process.name, listed->second, process.pid, false});
    }
    sort_by_display_name(entries);
    return entries;
}

std::vector<AppEntry> scan_background_apps() {
    return scan_background_apps(platform::platform().processes(), load_background_blocklist());
}

}  // namespace orlix
