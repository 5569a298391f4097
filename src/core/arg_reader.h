#pragma once
// Reads a command's named arguments from its JSON object. Every failure is the
// text the page receives: "invalid args `key` for command `name`: cause".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"

namespace orlix {

class ArgReader {
public:
    // `args` must outlive the reader. A bytes payload (raw IPC body instead of
    // a JSON object) makes every read fail with the bytes-payload cause.
    ArgReader(std::string_view command, const nlohmann::json& args, bool bytes_payload = false);

    Result<std::string> string(std::string_view key) const;
    Result<std::uint32_t> u32(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
    Result<std::optional<std::int64_t>> optional_i64(std::string_view key) const;

private:
    // The value under `key`, or nullptr when the key is absent or the value null.
    const nlohmann::json* find(std::string_view key) const;
    Error missing(std::string_view key) const;
    Error mismatch(std::string_view key, const nlohmann::json& value, std::string_view expected) const;
    Error bytes_error(std::string_view key) const;

    std::string_view command_;
    const nlohmann::json& args_;
    bool bytes_payload_;
};

// Describes a JSON value the way the mismatch causes quote it:
// "integer `-1`", "floating point `12.5`", "string \"5\"", "null", "boolean `true`".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace orlix
