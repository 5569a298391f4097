/*
 * Implements the record reader. read_record_fields maps an object's members or an array's elements
 * onto the declared field slots of a RecordShape. The typed readers turn single nodes into values.
 * Every failure comes back as an Error whose text follows the header's pattern.
 */
#include "record_reader.h"

#include <algorithm>

namespace orlix {
namespace {

Error invalid_length(std::size_t length, std::string_view expected) {
    return Error{"invalid length " + std::to_string(length) + ", expected " + std::string(expected)};
}

std::string struct_name(const RecordShape& shape) { return "struct " + std::string(shape.name); }

Result<std::vector<const JsonNode*>> fields_of_array(const JsonNode& node, const RecordShape& shape) {
    const auto& items = node.items;
    // With 8 declared fields and 3 required, an array of 2 gives "invalid length 2, expected
    // struct X with 8 elements"; one of 9 gives "expected fewer elements in array".
    if (items.size() < shape.required_elements)
        return invalid_length(items.size(),
                              struct_name(shape) + " with " + std::to_string(shape.fields.size()) + " elements");
    if (items.size() > shape.fields.size()) return invalid_length(items.size(), "fewer elements in array");
    // Slots past the array's length stay null, so trailing fields the array leaves out read as
    // absent.
    std::vector<const JsonNode*> fields(shape.fields.size(), nullptr);
    for (std::size_t i = 0; i < items.size(); ++i) fields[i] = &items[i];
    return fields;
}

Result<std::vector<const JsonNode*>> fields_of_object(const JsonNode& node, const RecordShape& shape) {
    std::vector<const JsonNode*> fields(shape.fields.size(), nullptr);
    for (const auto& [name, value] : node.members) {
        const auto declared = std::find(shape.fields.begin(), shape.fields.end(), name);
        // find compares names exactly, so a member that differs only in case is skipped like any
        // undeclared one.
        if (declared == shape.fields.end()) continue;
        const auto index = static_cast<std::size_t>(declared - shape.fields.begin());
        // A filled slot means the same declared name came twice; that is refused rather than
        // resolved in favour of one value.
        if (fields[index]) return Error{"duplicate field `" + name + "`"};
        fields[index] = &value;
    }
    return fields;
}

}  // namespace

Result<std::vector<const JsonNode*>> read_record_fields(const JsonNode& node, const RecordShape& shape) {
    switch (node.kind) {
    case JsonNode::Kind::Object: return fields_of_object(node, shape);
    case JsonNode::Kind::Array: return fields_of_array(node, shape);
    case JsonNode::Kind::Scalar: break;
    }
    // Scalars, and any kind the switch does not return for, end here as an invalid type.
    return invalid_type(node, struct_name(shape));
}

Status first_failure(std::initializer_list<Status> reads) {
    // Every read in the list has already run before this call, because the arguments are evaluated
    // first; only the reported status depends on order.
    for (const Status& read : reads) {
        if (!read) return read;
    }
    return ok_status();
}

Error invalid_type(const JsonNode& node, std::string_view expected) {
    return Error{"invalid type: " + describe_json_node(node) + ", expected " + std::string(expected)};
}

Error missing_field(std::string_view name) { return Error{"missing field `" + std::string(name) + "`"}; }

Result<std::string> read_string(const JsonNode& node) {
    // Numbers, booleans and null are refused; only a string scalar passes.
    if (node.kind != JsonNode::Kind::Scalar || !node.scalar.is_string()) return invalid_type(node, "a string");
    return node.scalar.get<std::string>();
}

Result<std::vector<std::string>> read_string_list(const JsonNode& node) { return read_list(node, read_string); }

Result<std::map<std::string, std::string>> read_string_map(const JsonNode& node) {
    if (node.kind != JsonNode::Kind::Object) return invalid_type(node, "a map");
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : node.members) {
        auto text = read_string(value);
        // The first value that is not a string fails the whole map.
        if (!text) return Error{text.error()};
        // Assignment rather than insertion lets a later duplicate key overwrite the earlier one.
        map[key] = std::move(*text);
    }
    return map;
}

Result<std::uint64_t> read_u64(const JsonNode& node) {
    if (node.kind == JsonNode::Kind::Scalar && node.scalar.is_number_unsigned()) return node.scalar.get<std::uint64_t>();
    // A negative integer is an integer but not unsigned, so it gets "invalid value"; fractions and
    // non-numbers fall through to invalid type.
    if (node.kind == JsonNode::Kind::Scalar && node.scalar.is_number_integer())
        return Error{"invalid value: " + describe_json_node(node) + ", expected u64"};
    return invalid_type(node, "u64");
}

}  // namespace orlix
