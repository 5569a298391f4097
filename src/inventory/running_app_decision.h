#pragma once
// Whether each windowed process may stay open: an essential name that is not
// blocked, the pinned digest where the whitelist pins one, version names that
// agree with the image name, and the right place (a system location with a
// genuine Microsoft signature, or a Program Files folder). A process whose
// path cannot be read is never allowed.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app_entry.h"
#include "file_fact_caches.h"
#include "platform/files.h"
#include "process_line.h"
#include "system_roots.h"

namespace orlix {

// The whitelist as one scan uses it, all lower-cased.
struct ScanWhitelist {
    std::unordered_set<std::string> essential;
    std::unordered_set<std::string> blocked;
    std::unordered_map<std::string, std::string> pinned_hashes;  // file name to SHA-256 hex
};

// From the essential names and the embedded whitelist's blocked names and
// pinned hashes (empty when it does not parse).
ScanWhitelist scan_whitelist(const std::set<std::string>& essential_names);

struct ScanContext {
    const ScanWhitelist& whitelist;
    const SystemRoots& roots;
    FileFactCaches& caches;
    platform::FileSystem& files;
    std::uint32_t own_pid;
};

// One entry per name (names compared lower-cased), where the name first
// appears: every process of the name is judged, and the entry is that of the
// first process that is not allowed, else that of the first process. The
// program's own process is left out.
std::vector<AppEntry> judge_rows(const std::vector<ProcessRow>& rows, const ScanContext& context);

// The version test: passes without cached names, with two empty ones, or when
// a non-empty name normalises to the image name's normal form.
bool version_names_agree(const std::string& lowered_image_name, const std::optional<VersionNames>& names);

}  // namespace orlix
