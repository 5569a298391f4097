#include "trust_config.h"

#include <mutex>

namespace orlix {
namespace {

Error invalid_type(const JsonNode& node, std::string_view expected) {
    return Error{"invalid type: " + describe_json_node(node) + ", expected " + std::string(expected)};
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return Error{"invalid length " + std::to_string(length) + ", expected " + std::string(expected)};
}

Error duplicate_field(std::string_view name) { return Error{"duplicate field `" + std::string(name) + "`"}; }
Error missing_field(std::string_view name) { return Error{"missing field `" + std::string(name) + "`"}; }

Result<std::string> read_string(const JsonNode& node) {
    if (node.kind != JsonNode::Kind::Scalar || !node.scalar.is_string()) return invalid_type(node, "a string");
    return node.scalar.get<std::string>();
}

Result<std::vector<std::string>> read_string_list(const JsonNode& node) {
    if (node.kind != JsonNode::Kind::Array) return invalid_type(node, "a sequence");
    std::vector<std::string> list;
    list.reserve(node.items.size());
    for (const auto& item : node.items) {
        auto text = read_string(item);
        if (!text) return Error{text.error()};
        list.push_back(std::move(*text));
    }
    return list;
}

Result<std::uint64_t> read_u64(const JsonNode& node) {
    // Non-negative whole numbers arrive as unsigned; negative and fractional ones do not.
    if (node.kind != JsonNode::Kind::Scalar || !node.scalar.is_number_unsigned()) return invalid_type(node, "u64");
    return node.scalar.get<std::uint64_t>();
}

Result<std::vector<PublisherRule>> read_rule_list(const JsonNode& node) {
    if (node.kind != JsonNode::Kind::Array) return invalid_type(node, "a sequence");
    std::vector<PublisherRule> rules;
    rules.reserve(node.items.size());
    for (const auto& item : node.items) {
        auto rule = read_publisher_rule(item);
        if (!rule) return Error{rule.error()};
        rules.push_back(std::move(*rule));
    }
    return rules;
}

// Assigns a read value to its field, or passes the error on.
template <class T, class Reader>
Status read_into(T& field, const JsonNode& node, Reader reader) {
    auto value = reader(node);
    if (!value) return Error{value.error()};
    field = std::move(*value);
    return ok_status();
}

Error too_long(std::size_t length) { return invalid_length(length, "fewer elements in array"); }

}  // namespace

Result<PublisherRule> read_publisher_rule(const JsonNode& node) {
    constexpr std::string_view expected = "struct PublisherRule";
    PublisherRule rule;
    if (node.kind == JsonNode::Kind::Array) {
        const auto& items = node.items;
        if (items.size() < 2) return invalid_length(items.size(), "struct PublisherRule with 3 elements");
        if (items.size() > 3) return too_long(items.size());
        if (auto s = read_into(rule.org, items[0], read_string_list); !s) return Error{s.error()};
        if (auto s = read_into(rule.mode, items[1], read_string); !s) return Error{s.error()};
        if (items.size() == 3)
            if (auto s = read_into(rule.deny_tools, items[2], read_string_list); !s) return Error{s.error()};
        return rule;
    }
    if (node.kind != JsonNode::Kind::Object) return invalid_type(node, expected);

    bool has_org = false, has_mode = false, has_deny = false;
    for (const auto& [name, value] : node.members) {
        Status status = ok_status();
        if (name == "org") {
            if (has_org) return duplicate_field(name);
            has_org = true;
            status = read_into(rule.org, value, read_string_list);
        } else if (name == "mode") {
            if (has_mode) return duplicate_field(name);
            has_mode = true;
            status = read_into(rule.mode, value, read_string);
        } else if (name == "deny_tools") {
            if (has_deny) return duplicate_field(name);
            has_deny = true;
            status = read_into(rule.deny_tools, value, read_string_list);
        }
        if (!status) return Error{status.error()};
    }
    if (!has_org) return missing_field("org");
    if (!has_mode) return missing_field("mode");
    return rule;
}

Result<TrustConfig> read_trust_config(const JsonNode& node) {
    TrustConfig config;
    if (node.kind == JsonNode::Kind::Array) {
        // Missing trailing elements keep their defaults.
        const auto& items = node.items;
        if (items.size() > 3) return too_long(items.size());
        if (items.size() > 0)
            if (auto s = read_into(config.version, items[0], read_u64); !s) return Error{s.error()};
        if (items.size() > 1)
            if (auto s = read_into(config.trusted_publishers, items[1], read_rule_list); !s) return Error{s.error()};
        if (items.size() > 2)
            if (auto s = read_into(config.unsigned_service_allow, items[2], read_string_list); !s)
                return Error{s.error()};
        return config;
    }
    if (node.kind != JsonNode::Kind::Object) return invalid_type(node, "struct TrustConfig");

    bool has_version = false, has_publishers = false, has_unsigned = false;
    for (const auto& [name, value] : node.members) {
        Status status = ok_status();
        if (name == "version") {
            if (has_version) return duplicate_field(name);
            has_version = true;
            status = read_into(config.version, value, read_u64);
        } else if (name == "trusted_publishers") {
            if (has_publishers) return duplicate_field(name);
            has_publishers = true;
            status = read_into(config.trusted_publishers, value, read_rule_list);
        } else if (name == "unsigned_service_allow") {
            if (has_unsigned) return duplicate_field(name);
            has_unsigned = true;
            status = read_into(config.unsigned_service_allow, value, read_string_list);
        }
        if (!status) return Error{status.error()};
    }
    return config;
}

Result<TrustConfig> parse_trust_config(std::string_view text) {
    auto document = parse_json_document(text);
    if (!document) return Error{document.error()};
    return read_trust_config(*document);
}

namespace {

// Held only to copy or replace the value; nothing that can fail runs under it.
struct ActiveTrustConfig {
    std::mutex mutex;
    std::optional<TrustConfig> config;
};

ActiveTrustConfig& active_slot() {
    static ActiveTrustConfig slot;
    return slot;
}

}  // namespace

std::optional<TrustConfig> active_trust_config() {
    auto& slot = active_slot();
    std::lock_guard lock(slot.mutex);
    return slot.config;
}

void apply_trust_config(TrustConfig config) {
    auto& slot = active_slot();
    std::lock_guard lock(slot.mutex);
    slot.config = std::move(config);
}

}  // namespace orlix
