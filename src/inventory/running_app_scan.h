#pragma once
// list_running_apps: the applications with a main window, each judged against
// the embedded whitelist, those to close first.

#include <chrono>
#include <vector>

#include "app_entry.h"
#include "core/result.h"
#include "file_fact_caches.h"
#include "platform/platform.h"
#include "system_roots.h"

namespace orlix {

// Runs the windowed-process script, then the signature and version-name
// batches for paths not yet cached, judges every row and sorts the entries.
// Every script is killed at `deadline`. Without PowerShell the list is empty;
// a script that was killed or failed makes the scan answer why instead.
Result<std::vector<AppEntry>> scan_running_apps(platform::Platform& platform, const SystemRoots& roots,
                                                FileFactCaches& caches,
                                                std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// The scan on this process's platform, roots and caches.
Result<std::vector<AppEntry>> scan_running_apps();

}  // namespace orlix
