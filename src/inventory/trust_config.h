#pragma once
// The trust configuration: which signing organisations and which unsigned
// services are allowed. The platform sends one after a device sign-in; the
// one in force lives in ACTIVE_TRUST_CONFIG.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json_document.h"

namespace orlix {

struct PublisherRule {
    std::vector<std::string> org;  // aliases of the signer's O= value
    std::string mode;              // "allow_all", or anything else for "allow_except"
    std::vector<std::string> deny_tools;

    bool operator==(const PublisherRule&) const = default;
};

struct TrustConfig {
    std::uint64_t version = 0;
    std::vector<PublisherRule> trusted_publishers;
    std::vector<std::string> unsigned_service_allow;

    bool operator==(const TrustConfig&) const = default;
};

// The strict readers: an object with exactly-named members (undeclared ones
// skipped, a declared one given twice refused) or an array of the field
// values in declared order. Any error fails the whole value.
Result<PublisherRule> read_publisher_rule(const JsonNode& node);
Result<TrustConfig> read_trust_config(const JsonNode& node);
// One TrustConfig document; only white space may follow it.
Result<TrustConfig> parse_trust_config(std::string_view text);

// ACTIVE_TRUST_CONFIG. Readers get a copy; none until something is applied,
// and none once a failure inside has poisoned it.
std::optional<TrustConfig> active_trust_config();
// Replaces the configuration in force, whatever it was; versions are not
// compared. A poisoned slot drops it.
void apply_trust_config(TrustConfig config);
// Stores `fallback` only into an empty slot, so that a configuration applied
// meanwhile is kept, and answers what is in force; a poisoned slot stores
// nothing and answers `fallback`.
TrustConfig keep_or_install_trust_config(TrustConfig fallback);

}  // namespace orlix
