#pragma once
// check_background_apps: running programs that the embedded whitelist's
// background blocklist names (remote control, recorders, messengers, virtual
// machines and the like), whether or not they have a window.

#include <map>
#include <string>
#include <vector>

#include "app_entry.h"
#include "platform/processes.h"

namespace orlix {

// One entry per display name, from the first process in the table's order
// whose name (lower-cased, ".exe" added where missing) is a blocklist key;
// the program's own process is left out. Sorted by display name. The table
// is not read at all when the blocklist is empty.
std::vector<AppEntry> scan_background_apps(platform::ProcessTable& processes,
                                           const std::map<std::string, std::string>& blocklist);

// The scan with the embedded blocklist on this process's platform.
std::vector<AppEntry> scan_background_apps();

}  // namespace orlix
