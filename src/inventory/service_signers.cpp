#include "service_signers.h"

#include <set>

#include "service_scripts.h"
#include "text/text.h"

namespace orlix {
namespace {

SignerMap everyone_unsigned(const std::vector<std::string>& paths) {
    SignerMap signers;
    for (const auto& path : paths) signers.try_emplace(path);
    return signers;
}

}  // namespace

SignerMap read_signer_output(std::string_view output, const std::vector<std::string>& paths) {
    const std::set<std::string_view> asked(paths.begin(), paths.end());
    SignerMap signers;
    for (const auto line : text::split_lines(output)) {
        const auto first_tab = line.find('\t');
        if (first_tab == std::string_view::npos) continue;
        const std::string_view path = line.substr(0, first_tab);
        if (!asked.count(path)) continue;
        std::string_view rest = line.substr(first_tab + 1);
        const auto second_tab = rest.find('\t');
        const std::string_view valid = rest.substr(0, second_tab);
        std::string_view organisation;
        if (second_tab != std::string_view::npos) {
            organisation = rest.substr(second_tab + 1);
            organisation = organisation.substr(0, organisation.find('\t'));
        }
        signers.insert_or_assign(std::string(path), Signer{text::equals_ignore_ascii_case(text::trim(valid), "true"),
                                                           std::string(text::trim(organisation))});
    }
    for (const auto& path : paths) signers.try_emplace(path);
    return signers;
}

SignerMap query_authenticode_orgs(platform::Platform& platform, const std::vector<std::string>& paths,
                                  std::chrono::milliseconds deadline) {
    const std::set<std::string> distinct_set(paths.begin(), paths.end());
    const std::vector<std::string> distinct(distinct_set.begin(), distinct_set.end());
    if (distinct.empty()) return {};
    const auto run = platform::run_powershell(platform, signer_script(distinct), deadline);
    if (!run.ok() || !run->exited_with(0)) return everyone_unsigned(distinct);
    return read_signer_output(run->standard_output, distinct);
}

}  // namespace orlix
