/*
 * Reads PublisherRule and TrustConfig from JSON through record_reader shapes, and keeps the
 * configuration in force in one process-wide Poisonable slot. Every access to the slot goes
 * through with(), which gives an empty result once the slot is poisoned. Readers copy the value
 * out, apply replaces it, and keep_or_install fills it only when it is empty. Each caller falls
 * back in its own way when the slot is poisoned.
 */
#include "trust_config.h"

#include "record_reader.h"
#include "session/poisonable.h"

namespace orlix {
namespace {

// The names are in declared order, and the indexes 0 to 2 used below follow it.
const RecordShape kPublisherRuleShape{"PublisherRule", {"org", "mode", "deny_tools"}, 2};
const RecordShape kTrustConfigShape{"TrustConfig", {"version", "trusted_publishers", "unsigned_service_allow"}, 0};

// Adapts read_publisher_rule to the reader shape that read_field expects for trusted_publishers.
Result<std::vector<PublisherRule>> read_rule_list(const JsonNode& node) { return read_list(node, read_publisher_rule); }

}  // namespace

Result<PublisherRule> read_publisher_rule(const JsonNode& node) {
    auto fields = read_record_fields(node, kPublisherRuleShape);
    if (!fields) return Error{fields.error()};
    const JsonNode* org = (*fields)[0];
    const JsonNode* mode = (*fields)[1];
    const JsonNode* deny_tools = (*fields)[2];
    // Only org and mode are required here. deny_tools goes to read_field even when it is absent.
    if (!org) return missing_field("org");
    if (!mode) return missing_field("mode");
    PublisherRule rule;
    // Every element of the initializer list is evaluated before first_failure runs, so all three
    // fields are read even after one has failed.
    const Status read = first_failure({read_field(rule.org, org, read_string_list),
                                       read_field(rule.mode, mode, read_string),
                                       read_field(rule.deny_tools, deny_tools, read_string_list)});
    if (!read) return Error{read.error()};
    return rule;
}

Result<TrustConfig> read_trust_config(const JsonNode& node) {
    auto fields = read_record_fields(node, kTrustConfigShape);
    if (!fields) return Error{fields.error()};
    TrustConfig config;
    // No field is checked for presence here; each one, absent or not, goes straight to read_field.
    const Status read = first_failure({read_field(config.version, (*fields)[0], read_u64),
                                       read_field(config.trusted_publishers, (*fields)[1], read_rule_list),
                                       read_field(config.unsigned_service_allow, (*fields)[2], read_string_list)});
    if (!read) return Error{read.error()};
    return config;
}

Result<TrustConfig> parse_trust_config(std::string_view text) {
    auto document = parse_json_document(text);
    if (!document) return Error{document.error()};
    return read_trust_config(*document);
}

namespace {

// Held only to look at, copy or replace the value, never while a text is parsed.
session::Poisonable<std::optional<TrustConfig>>& active_slot() {
    static session::Poisonable<std::optional<TrustConfig>> slot;
    return slot;
}

}  // namespace

std::optional<TrustConfig> active_trust_config() {
    // with() yields an optional of the lambda's result. An empty outer value means the slot is
    // poisoned, and it becomes nullopt.
    auto copy = active_slot().with([](std::optional<TrustConfig>& config) { return config; });
    return copy ? *copy : std::nullopt;
}

// The lambda returns true only to give with() a value. The result is discarded, so a poisoned slot
// drops the configuration without a report.
void apply_trust_config(TrustConfig config) {
    (void)active_slot().with([&](std::optional<TrustConfig>& slot) { return slot = std::move(config), true; });
}

TrustConfig keep_or_install_trust_config(TrustConfig fallback) {
    auto in_force = active_slot().with([&](std::optional<TrustConfig>& slot) {
        // fallback is copied, not moved, because the poisoned path below still answers with it.
        // *slot is returned by value so that the caller owns a copy once the slot is released.
        if (!slot) slot = fallback;
        return *slot;
    });
    return in_force ? std::move(*in_force) : std::move(fallback);
}

}  // namespace orlix
