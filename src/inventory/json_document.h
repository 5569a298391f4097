#pragma once
// A parsed JSON document that keeps every object member in text order,
// repeated names included, so that record readers can refuse a field given
// twice (nlohmann's own tree keeps only one of them).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orlix {

struct JsonNode {
    enum class Kind { Scalar, Array, Object };
    Kind kind = Kind::Scalar;
    nlohmann::json scalar;  // null, boolean, number or string when kind is Scalar
    std::vector<JsonNode> items;
    std::vector<std::pair<std::string, JsonNode>> members;

    bool is_null() const { return kind == Kind::Scalar && scalar.is_null(); }
};

// Parses exactly one JSON value; only white space may follow it. The error is
// the JSON reader's own message.
Result<JsonNode> parse_json_document(std::string_view text);

// How record readers name a value they did not expect:
// "null", "integer `-1`", "string \"x\"", "sequence", "map", ...
std::string describe_json_node(const JsonNode& node);

}  // namespace orlix
