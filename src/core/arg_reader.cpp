/*
 * Reads the typed arguments of an IPC command from a JSON object, and turns each wrong or absent
 * argument into an Error that names the key and the command. Every accessor first refuses a bytes
 * payload, then looks the key up, then checks the type. In the lookup, a non-object argument or a
 * null value counts as not found. The required readers tell a key present with null apart from a
 * key not there at all.
 */
#include "arg_reader.h"

#include <limits>

namespace orlix {
namespace {

// Every error text has the form: invalid args `key` for command `command`: cause.
std::string format_invalid_args(std::string_view key, std::string_view command, std::string_view cause) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(cause);
    return text;
}

}  // namespace

// Scalars show their JSON text, strings are dumped with quotes and escapes, and containers are
// named only by kind. For example, 5 gives integer `5`.
std::string describe_json_value(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
    case T::number_unsigned: return "integer `" + value.dump() + "`";
    case T::number_float: return "floating point `" + value.dump() + "`";
    case T::string: return "string " + value.dump();
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "unsupported value";
    }
}

ArgReader::ArgReader(std::string_view command, const nlohmann::json& args, bool bytes_payload)
    : command_(command), args_(args), bytes_payload_(bytes_payload) {}

// A null value counts as absent here, so the optional readers treat {"k": null} as not given.
const nlohmann::json* ArgReader::find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
}

// For key x of command c the text reads: invalid args `x` for command `c`: command c missing
// required key x.
Error ArgReader::missing(std::string_view key) const {
    std::string cause = "command ";
    cause.append(command_).append(" missing required key ").append(key);
    return Error{format_invalid_args(key, command_, cause)};
}

// For u32, -1 gives "invalid value: integer `-1`", because is_number_integer holds for signed and
// unsigned alike, while 1.5 gives "invalid type: floating point `1.5`".
Error ArgReader::mismatch(std::string_view key, const nlohmann::json& value, std::string_view expected) const {
    // An integer where an integer is expected is out of range: a wrong value,
    // not a wrong type.
    const bool numeric_expected = expected == "u32" || expected == "i64";
    std::string cause = value.is_number_integer() && numeric_expected ? "invalid value: " : "invalid type: ";
    cause.append(describe_json_value(value)).append(", expected ").append(expected);
    return Error{format_invalid_args(key, command_, cause)};
}

Error ArgReader::bytes_error(std::string_view key) const {
    std::string cause = "command ";
    cause.append(command_).append(" expected a value for key ").append(key).append(
        " but the IPC call used a bytes payload");
    return Error{format_invalid_args(key, command_, cause)};
}

Result<std::string> ArgReader::string(std::string_view key) const {
    // The bytes payload is refused before the lookup, so even an absent key reports the bytes
    // payload.
    if (bytes_payload_) return bytes_error(key);
    const auto* value = find(key);
    if (!value) {
        // find hides a null but contains sees it, so {"k": null} gives "invalid type: null,
        // expected a string" rather than the missing-key text.
        if (args_.is_object() && args_.contains(key)) return mismatch(key, nullptr, "a string");
        return missing(key);
    }
    if (!value->is_string()) return mismatch(key, *value, "a string");
    return value->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
    if (bytes_payload_) return bytes_error(key);
    const auto* value = find(key);
    // Absent and null both give an empty optional; any other value that is not a string is an
    // error.
    if (!value) return std::optional<std::string>{};
    if (!value->is_string()) return mismatch(key, *value, "a string");
    return std::optional<std::string>{value->get<std::string>()};
}

Result<bool> ArgReader::boolean(std::string_view key) const {
    if (bytes_payload_) return bytes_error(key);
    const auto* value = find(key);
    if (!value) {
        if (args_.is_object() && args_.contains(key)) return mismatch(key, nullptr, "a boolean");
        return missing(key);
    }
    if (!value->is_boolean()) return mismatch(key, *value, "a boolean");
    return value->get<bool>();
}

namespace {

// nlohmann keeps 5 and 5.0 apart: only number_unsigned and number_integer are
// integers. Range checks are done on the exact integer.
std::optional<std::uint32_t> as_u32(const nlohmann::json& value) {
    // An unsigned value above the u32 maximum, such as 4294967296, gives none, and the caller
    // reports it as an invalid value.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(v);
    } else if (value.is_number_integer()) {
        // A signed value is taken only from 0 up to the u32 maximum, so any negative number gives
        // none.
        auto v = value.get<std::int64_t>();
        if (v >= 0 && v <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(v);
    }
    return std::nullopt;
}

std::optional<std::int64_t> as_i64(const nlohmann::json& value) {
    // An unsigned value above 9223372036854775807 gives none; every signed integer fits as it is.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(v);
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

}  // namespace

Result<std::uint32_t> ArgReader::u32(std::string_view key) const {
    if (bytes_payload_) return bytes_error(key);
    const auto* value = find(key);
    if (!value) {
        if (args_.is_object() && args_.contains(key)) return mismatch(key, nullptr, "u32");
        return missing(key);
    }
    if (auto v = as_u32(*value)) return *v;
    return mismatch(key, *value, "u32");
}

Result<std::optional<std::uint32_t>> ArgReader::optional_u32(std::string_view key) const {
    if (bytes_payload_) return bytes_error(key);
    const auto* value = find(key);
    if (!value) return std::optional<std::uint32_t>{};
    if (auto v = as_u32(*value)) return std::optional<std::uint32_t>{*v};
    return mismatch(key, *value, "u32");
}

// i64 counts as numeric in mismatch, so an integer out of range reads as an invalid value and a
// float as an invalid type.
Result<std::optional<std::int64_t>> ArgReader::optional_i64(std::string_view key) const {
    if (bytes_payload_) return bytes_error(key);
    const auto* value = find(key);
    if (!value) return std::optional<std::int64_t>{};
    if (auto v = as_i64(*value)) return std::optional<std::int64_t>{*v};
    return mismatch(key, *value, "i64");
}

}  // namespace orlix
