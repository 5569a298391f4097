/*
 * Runs the running-application scan in a fixed order. It lists the windowed processes, fills in
 * missing paths from the process table, and runs the signature and version-name batches. Only then
 * does it judge and sort. The batches must finish before judge_rows, because judging reads
 * signature verdicts and version names only from the caches they fill. Any script failure returns
 * an Error instead of a partial list.
 */
#include "running_app_scan.h"

#include <algorithm>

#include "file_fact_batches.h"
#include "process_line.h"
#include "running_app_decision.h"
#include "running_app_scripts.h"
#include "scan_script_run.h"
#include "whitelist_loaders.h"

namespace orlix {
namespace {

constexpr std::string_view kNotListed = "running applications could not be listed";

// Without PowerShell there is nothing to list; a script that was killed or
// failed, or output that cannot be read, saw nothing, which is not a clean
// machine.
Result<std::vector<ProcessRow>> windowed_processes(platform::Platform& platform, std::chrono::milliseconds deadline) {
    const auto output = run_scan_script(platform, std::string(kWindowedProcessScript), deadline,
                                        WhenNotStarted::NothingSeen, kNotListed);
    if (!output) return Error{output.error()};
    // Unlike parse_process_rows, which drops bad lines, one unparseable line here makes the whole
    // listing unreadable.
    return parse_scan_rows(*output, parse_process_line, kNotListed);
}

}  // namespace

Result<std::vector<AppEntry>> scan_running_apps(platform::Platform& platform, const SystemRoots& roots,
                                                FileFactCaches& caches, std::chrono::milliseconds deadline) {
    const auto essential_names = load_essential_names();
    auto listed = windowed_processes(platform, deadline);
    if (!listed) return Error{listed.error()};
    // The process table is read only when at least one row lacks a path.
    const bool paths_missing =
        std::any_of(listed->begin(), listed->end(), [](const ProcessRow& row) { return !row.path; });
    const auto rows = paths_missing ? with_paths_from_process_table(std::move(*listed), platform.processes().snapshot())
                                    : std::move(*listed);
    // Passed to judge_rows so that this program's own window is left out of the entries.
    const auto own_pid = platform.processes().own_pid();
    const ScanWhitelist whitelist = scan_whitelist(essential_names);

    // A failed batch ends the scan before any judging, because missing verdicts would otherwise be
    // judged as absent facts.
    if (auto signatures = run_signature_batch(platform, signature_candidates(rows, roots, caches), caches, deadline);
        !signatures)
        return Error{signatures.error()};
    if (auto versions = run_version_name_batch(
            platform, version_name_candidates(rows, whitelist.essential, caches), caches, deadline);
        !versions)
        return Error{versions.error()};

    auto entries = judge_rows(rows, ScanContext{whitelist, roots, caches, platform.files(), own_pid});
    sort_app_entries(entries);
    return entries;
}

Result<std::vector<AppEntry>> scan_running_apps() {
    // Uses the default deadline of platform::kBlockingPoolDeadline.
    return scan_running_apps(platform::platform(), system_roots(), process_file_fact_caches());
}

}  // namespace orlix
