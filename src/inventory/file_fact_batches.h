#pragma once
// The two batches of the running-application scan: per kind, PowerShell
// asks about every path not yet cached, in as few runs as the length of a
// command line allows. A run that fails stores nothing of its own, so that
// the next scan asks again instead of keeping a verdict that no check
// produced, and fails the scan.

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "file_fact_caches.h"
#include "platform/platform.h"
#include "process_line.h"
#include "system_roots.h"

namespace orlix {

// The distinct paths, in row order, of rows in a system location whose
// signature verdict is not cached.
std::vector<std::string> signature_candidates(const std::vector<ProcessRow>& rows, const SystemRoots& roots,
                                              FileFactCaches& caches);

// The distinct paths, in row order, of rows with an essential name (lower-cased
// image name in `essential_lowered`) whose version names are not cached.
std::vector<std::string> version_name_candidates(const std::vector<ProcessRow>& rows,
                                                 const std::unordered_set<std::string>& essential_lowered,
                                                 FileFactCaches& caches);

// Each candidate's verdict from "path<TAB>True|False" lines: true only for a
// "true" in any ASCII case; a candidate without a line is false. Lines about
// other paths are ignored.
std::unordered_map<std::string, bool> read_signature_output(std::string_view output,
                                                            const std::vector<std::string>& candidates);

// Each candidate's names from "path<TAB>OriginalFilename<TAB>InternalName"
// lines, trimmed and lower-cased; a candidate without a line gets two empty
// names. Lines about other paths are ignored.
std::unordered_map<std::string, VersionNames> read_version_name_output(std::string_view output,
                                                                       const std::vector<std::string>& candidates);

// Run the batch for the candidates (nothing when there are none), each run
// killed at `deadline`, and store what it answers; an error when a run could
// not start, was killed or did not exit 0.
Status run_signature_batch(platform::Platform& platform, const std::vector<std::string>& candidates,
                           FileFactCaches& caches, std::chrono::milliseconds deadline);
Status run_version_name_batch(platform::Platform& platform, const std::vector<std::string>& candidates,
                              FileFactCaches& caches, std::chrono::milliseconds deadline);

}  // namespace orlix
