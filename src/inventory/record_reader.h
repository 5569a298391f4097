#pragma once
// The strict reader behind every record of the whitelist and the trust
// configuration. A record is an object whose members are matched by exact
// name (undeclared ones skipped, a declared one given twice refused), or an
// array of its field values in declared order. Error texts follow one
// pattern: "invalid type: null, expected a sequence", "duplicate field
// `windows`", "invalid length 2, expected struct WhitelistFile with 8 elements".

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"
#include "json_document.h"

namespace orlix {

// What the reader knows of one record type.
struct RecordShape {
    std::string_view name;                 // "WhitelistFile": errors say "struct WhitelistFile"
    std::vector<std::string_view> fields;  // in declared order
    std::size_t required_elements;         // leading elements the array form must have
};

// The value of each declared field by index, null where the field is absent.
// Nulls written in the text are handed back as they are: whether a null
// counts as absent is the record's own rule.
Result<std::vector<const JsonNode*>> read_record_fields(const JsonNode& node, const RecordShape& shape);

Error invalid_type(const JsonNode& node, std::string_view expected);
Error missing_field(std::string_view name);

Result<std::string> read_string(const JsonNode& node);
Result<std::vector<std::string>> read_string_list(const JsonNode& node);
// Members in text order; a key given twice keeps the later value.
Result<std::map<std::string, std::string>> read_string_map(const JsonNode& node);
// A whole number from 0 to 2^64-1: a negative one is an invalid value, a
// fraction or a number too large for an integer an invalid type.
Result<std::uint64_t> read_u64(const JsonNode& node);

// A JSON array read element by element with `read_item`.
template <class Reader>
auto read_list(const JsonNode& node, Reader read_item)
    -> Result<std::vector<std::decay_t<decltype(read_item(node).value())>>> {
    using Item = std::decay_t<decltype(read_item(node).value())>;
    if (node.kind != JsonNode::Kind::Array) return invalid_type(node, "a sequence");
    std::vector<Item> items;
    items.reserve(node.items.size());
    for (const auto& element : node.items) {
        auto item = read_item(element);
        if (!item) return Error{item.error()};
        items.push_back(std::move(item).value());
    }
    return items;
}

// Reads a present field into `target` with `reader`; an absent one leaves the
// target as it is.
template <class T, class Reader>
Status read_field(T& target, const JsonNode* value, Reader reader) {
    if (!value) return ok_status();
    auto read = reader(*value);
    if (!read) return Error{read.error()};
    target = std::move(read).value();
    return ok_status();
}

// The first failure among the field reads, in declared order, or success.
Status first_failure(std::initializer_list<Status> reads);

}  // namespace orlix
