#pragma once
// list_running_apps: the applications with a main window, each judged against
// the embedded whitelist, those to close first.

#include <vector>

#include "app_entry.h"
#include "file_fact_caches.h"
#include "platform/platform.h"
#include "system_roots.h"

namespace orlix {

// Runs the windowed-process script, then the signature and version-name
// batches for paths not yet cached, judges every row and sorts the entries.
// Never fails: a tool that cannot run gives fewer rows or facts.
std::vector<AppEntry> scan_running_apps(platform::Platform& platform, const SystemRoots& roots,
                                        FileFactCaches& caches);

// The scan on this process's platform, roots and caches.
std::vector<AppEntry> scan_running_apps();

}  // namespace orlix
