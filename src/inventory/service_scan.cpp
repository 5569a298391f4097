/*
 * Lists running services with the service script, asks the signer script once about their
 * executable paths, and judges each row with service_trust_allows under the given configuration.
 * Services named in unsigned_service_allow are dropped by the script itself, so they never reach
 * the trust check, signed or not. Each row that is refused is logged, and then becomes one
 * AppEntry per distinct service name. A failure of either script comes back as the scan's error
 * instead of a shorter list. blocked_services_once_fetched reads the configuration only after any
 * fetch under way has ended.
 */
#include "service_scan.h"

#include <cstdio>
#include <unordered_set>

#include "powershell_quoting.h"
#include "scan_script_run.h"
#include "service_rows.h"
#include "service_scripts.h"
#include "service_signers.h"
#include "service_trust.h"
#include "signin/trust_config_state.h"

namespace orlix {
namespace {

// Passed both to the script run and to the row parser, so a failed run and unreadable output
// report the same reason.
constexpr std::string_view kNotListed = "running services could not be listed";

// Without PowerShell there is nothing to list; a script that was killed or
// failed (the service list stops on its error), or output that cannot be
// read, saw nothing, which is not a clean machine.
Result<std::vector<ServiceRow>> running_services(platform::Platform& platform, const TrustConfig& config,
                                                 std::chrono::milliseconds deadline) {
    const auto output = run_scan_script(platform, service_script(quote_ps_names(config.unsigned_service_allow)),
                                        deadline, WhenNotStarted::NothingSeen, kNotListed);
    if (!output) return Error{output.error()};
    return parse_scan_rows(*output, parse_service_line, kNotListed);
}

// The whole line is built first, written with one fwrite and flushed. An unmatched row's default
// Signer prints signed=false and an empty publisher.
void log_flagged(const ServiceRow& row, const Signer& signer) {
    const std::string line = "[Orlix] flagged service '" + row.name + "' exe='" + row.executable_name +
                             "' signed=" + (signer.valid ? "true" : "false") + " publisher='" +
                             signer.organisation + "'\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

Result<std::vector<AppEntry>> scan_blocked_services(platform::Platform& platform, const TrustConfig& config,
                                                    std::chrono::milliseconds deadline) {
    const auto listed = running_services(platform, config, deadline);
    if (!listed) return Error{listed.error()};
    const auto& rows = *listed;
    std::vector<std::string> paths;
    for (const auto& row : rows) {
        // A row with an empty path is not asked about. Its lookup below then misses, and the row
        // is judged as unsigned.
        if (!row.executable_path.empty()) paths.push_back(row.executable_path);
    }
    // Duplicate paths are harmless here, because the query removes them before it runs the script.
    const auto signed_by = query_authenticode_orgs(platform, paths, deadline);
    if (!signed_by) return Error{signed_by.error()};
    const SignerMap& signers = *signed_by;

    std::vector<AppEntry> entries;
    std::unordered_set<std::string> flagged_names;
    for (const auto& row : rows) {
        const auto found = signers.find(row.executable_path);
        // A default Signer is not valid and has no organisation, so a path without an answer takes
        // the unsigned branch of the trust check.
        const Signer signer = found == signers.end() ? Signer{} : found->second;
        if (service_trust_allows(config, signer.valid, signer.organisation, row.executable_name, row.name)) continue;
        log_flagged(row, signer);
        // The log line is written before this de-duplication. Two refused rows named "foo" write
        // two lines but add one entry, which keeps the first row's display name.
        if (!flagged_names.insert(row.name).second) continue;
        entries.push_back(AppEntry{row.name, row.display_name, 0, false});
    }
    sort_by_display_name(entries);
    return entries;
}

void wait_while_fetch_under_way(const WatchedValue<std::uint8_t>& trust_config_state) {
    trust_config_state.wait_while([](std::uint8_t state) { return state == kFetchUnderWay; });
}

Result<std::vector<AppEntry>> blocked_services_once_fetched(platform::Platform& platform,
                                                            const WatchedValue<std::uint8_t>& trust_config_state,
                                                            const std::function<TrustConfig()>& config_in_force) {
    wait_while_fetch_under_way(trust_config_state);
    // config_in_force is called after the wait, not before it, so that a configuration installed
    // by the fetch that just ended is the one used. The scan then runs with its default deadline.
    return scan_blocked_services(platform, config_in_force());
}

}  // namespace orlix
