/*
 * Decides one service. An unsigned executable is matched against unsigned_service_allow by its
 * file name or its service name. A signed one goes to the first publisher rule whose alias equals
 * its organisation. An "allow_all" rule allows everything, and any other mode refuses only the
 * names in deny_tools. A signed executable with an empty organisation, or with no rule naming it,
 * is refused.
 */
#include "service_trust.h"

#include <algorithm>

#include "text/text.h"

namespace orlix {
namespace {

// Rules are searched in their configured order and the first match wins. With [{org ["Ab"], mode
// "x"}, {org [" ab "], mode "allow_all"}], the organisation "ab" gets the first rule. The
// organisation must already be trimmed and lower-cased.
const PublisherRule* first_rule_naming(const TrustConfig& config, const std::string& organisation) {
    for (const auto& rule : config.trusted_publishers) {
        for (const auto& alias : rule.org) {
            if (text::to_lower(text::trim(alias)) == organisation) return &rule;
        }
    }
    return nullptr;
}

// Entries are lower-cased but not trimmed: an entry with a stray blank never matches.
bool lists_lowered(const std::vector<std::string>& entries, const std::string& lowered) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return text::to_lower(entry) == lowered; });
}

}  // namespace

bool service_trust_allows(const TrustConfig& config, bool is_signed, std::string_view signer_organisation,
                          std::string_view executable_name, std::string_view service_name) {
    const std::string executable = text::to_lower(executable_name);
    if (!is_signed) {
        const std::string service = text::to_lower(service_name);
        // Entries are lower-cased but not trimmed, so "Foo.EXE" matches the executable "foo.exe"
        // but " foo.exe" does not.
        return std::any_of(config.unsigned_service_allow.begin(), config.unsigned_service_allow.end(),
                           [&](const std::string& entry) {
                               const std::string lowered = text::to_lower(entry);
                               return lowered == executable || lowered == service;
                           });
    }
    const std::string organisation = text::to_lower(text::trim(signer_organisation));
    // Checked before the rule search, because an alias that trims to nothing would otherwise match
    // an empty organisation.
    if (organisation.empty()) return false;
    const PublisherRule* rule = first_rule_naming(config, organisation);
    if (!rule) return false;
    // Compared exactly, so "Allow_All" acts as an allow-except rule.
    if (rule->mode == "allow_all") return true;
    return !lists_lowered(rule->deny_tools, executable);
}

}  // namespace orlix
