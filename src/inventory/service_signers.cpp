/*
 * Removes duplicate paths, runs the signer script once and turns its tab-separated lines into a
 * map keyed by exact path text. Only paths that were asked about are kept, and each asked path
 * ends with an entry, so a caller's lookup of any path it passed finds one. A run that fails is
 * returned as an error that carries kSignaturesNotChecked.
 */
#include "service_signers.h"

#include <set>

#include "scan_script_run.h"
#include "service_scripts.h"
#include "text/text.h"

namespace orlix {
namespace {

constexpr std::string_view kSignaturesNotChecked = "service signatures could not be checked";

}  // namespace

SignerMap read_signer_output(std::string_view output, const std::vector<std::string>& paths) {
    // The views point into `paths`, which outlives this set. A match is exact: a path echoed back
    // as "C:\X.exe" does not match "c:\x.exe".
    const std::set<std::string_view> asked(paths.begin(), paths.end());
    SignerMap signers;
    for (const auto line : text::split_lines(output)) {
        const auto first_tab = line.find('\t');
        if (first_tab == std::string_view::npos) continue;
        const std::string_view path = line.substr(0, first_tab);
        if (!asked.count(path)) continue;
        std::string_view rest = line.substr(first_tab + 1);
        const auto second_tab = rest.find('\t');
        // Without a second tab, substr(0, npos) takes the rest of the line as the valid field:
        // "p\tTrue" gives "True" and an empty organisation.
        const std::string_view valid = rest.substr(0, second_tab);
        std::string_view organisation;
        if (second_tab != std::string_view::npos) {
            organisation = rest.substr(second_tab + 1);
            // Anything after a third tab is cut off.
            organisation = organisation.substr(0, organisation.find('\t'));
        }
        // insert_or_assign lets a later line for the same path replace the earlier one.
        signers.insert_or_assign(std::string(path), Signer{text::equals_ignore_ascii_case(text::trim(valid), "true"),
                                                           std::string(text::trim(organisation))});
    }
    // try_emplace leaves answered paths alone and gives each unanswered one a default, unsigned
    // Signer.
    for (const auto& path : paths) signers.try_emplace(path);
    return signers;
}

Result<SignerMap> query_authenticode_orgs(platform::Platform& platform, const std::vector<std::string>& paths,
                                          std::chrono::milliseconds deadline) {
    // The std::set both removes duplicates and sorts, so the script sees each path once.
    const std::set<std::string> distinct_set(paths.begin(), paths.end());
    const std::vector<std::string> distinct(distinct_set.begin(), distinct_set.end());
    // With no paths, PowerShell is never started and the empty map is the answer.
    if (distinct.empty()) return SignerMap{};
    const auto output = run_scan_script(platform, signer_script(distinct), deadline,
                                        WhenNotStarted::Fails, kSignaturesNotChecked);
    if (!output) return Error{output.error()};
    return read_signer_output(*output, distinct);
}

}  // namespace orlix
