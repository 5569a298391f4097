/*
 * Reads the whitelist document into a WhitelistFile. record_reader splits it into eight declared
 * fields, a null field is treated like an absent one, and each field goes through its own reader.
 * Publisher rules reuse trust_config's reader, so they keep the same strictness.
 * parse_whitelist_file is the text entry point.
 */
#include "whitelist_file.h"

#include "record_reader.h"

namespace orlix {
namespace {

// The order of these names fixes the indexes 0 to 7 used by the read_field calls below. Reordering
// one list means reordering the other.
const RecordShape kWhitelistShape{
    "WhitelistFile",
    {"macos", "windows", "linux", "blocked_windows", "hashes_windows", "background_blocklist_windows",
     "services_whitelist_windows", "trusted_publishers"},
    8,
};

// A whitelist field written as null reads as if it were absent.
const JsonNode* unless_null(const JsonNode* value) { return value && value->is_null() ? nullptr : value; }

}  // namespace

Result<WhitelistFile> read_whitelist_file(const JsonNode& node) {
    auto fields = read_record_fields(node, kWhitelistShape);
    if (!fields) return Error{fields.error()};
    // Every field goes through unless_null, so read_field sees null and absent the same way.
    const auto field = [&](std::size_t index) { return unless_null((*fields)[index]); };
    // Adapts read_publisher_rule to the element shape that read_list takes.
    const auto rules = [](const JsonNode& value) { return read_list(value, read_publisher_rule); };

    WhitelistFile file;
    // All eight reads run before first_failure sees them. The first failure in list order is the
    // one reported.
    const Status read = first_failure({
        read_field(file.macos, field(0), read_string_list),
        read_field(file.windows, field(1), read_string_list),
        read_field(file.linux, field(2), read_string_list),
        read_field(file.blocked_windows, field(3), read_string_list),
        read_field(file.hashes_windows, field(4), read_string_map),
        read_field(file.background_blocklist_windows, field(5), read_string_map),
        read_field(file.services_whitelist_windows, field(6), read_string_list),
        read_field(file.trusted_publishers, field(7), rules),
    });
    if (!read) return Error{read.error()};
    return file;
}

// An error from parsing the text, or from reading the record, is passed through unchanged.
Result<WhitelistFile> parse_whitelist_file(std::string_view text) {
    auto document = parse_json_document(text);
    if (!document) return Error{document.error()};
    return read_whitelist_file(*document);
}

}  // namespace orlix
