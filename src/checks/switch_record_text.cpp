/*
 * Turns restore-record entries into their JSON text and back. record_text walks kRestoreOrder, so
 * settings come out in restore order whatever the map holds. parse_record maps each listed name
 * back through setting_named, which compares against entry_name, so one name table serves both
 * directions. Holders are read only from the "held_by" object, and a listed name without holders
 * still becomes an entry with an empty set.
 */
#include "switch_record_text.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace orlix::checks {
namespace {

constexpr std::string_view kEntriesMember = "switched_off";
constexpr std::string_view kHoldersMember = "held_by";

// A name that matches no entry_name gives none, and parse_record then skips it rather than
// rejecting the record.
std::optional<SwitchedOff> setting_named(std::string_view name) {
    for (const auto entry : kRestoreOrder)
        if (name == entry_name(entry)) return entry;
    return std::nullopt;
}

Holders holders_in(const nlohmann::json& numbers) {
    Holders holders;
    if (!numbers.is_array()) return holders;
    for (const auto& number : numbers) {
        // Negative numbers, fractions and strings are skipped rather than failing the record. Zero
        // and values above ClientNumber's maximum are also dropped: client numbers start at 1, and
        // the cast would otherwise wrap, e.g. 4294967297 would become 1 where unsigned is 32 bits.
        if (!number.is_number_unsigned()) continue;
        const auto value = number.get<std::uint64_t>();
        if (value >= 1 && value <= std::numeric_limits<ClientNumber>::max())
            holders.insert(static_cast<ClientNumber>(value));
    }
    return holders;
}

}  // namespace

std::string_view entry_name(SwitchedOff entry) {
    switch (entry) {
    case SwitchedOff::Notifications: return "notifications";
    case SwitchedOff::ClipboardHistory: return "clipboard_history";
    case SwitchedOff::Bluetooth: return "bluetooth";
    case SwitchedOff::Hypervisor: return "hypervisor";
    }
    return "";
}

SwitchedOffSet settings_of(const RecordEntries& entries) {
    SwitchedOffSet settings;
    for (const auto& [entry, holders] : entries) settings.insert(entry);
    return settings;
}

std::string record_text(const RecordEntries& entries) {
    // In this order of members, which the library keeps only for an ordered object.
    nlohmann::ordered_json record = {{kEntriesMember, nlohmann::ordered_json::array()},
                                     {kHoldersMember, nlohmann::ordered_json::object()}};
    // Walking kRestoreOrder rather than the map fixes the order of "switched_off" in the text.
    for (const auto entry : kRestoreOrder) {
        const auto listed = entries.find(entry);
        if (listed == entries.end()) continue;
        record[kEntriesMember].push_back(entry_name(entry));
        // An entry with no holders is still listed in "switched_off" but gets no "held_by" member,
        // so parsing gives it back with an empty holder set.
        if (!listed->second.empty()) record[kHoldersMember][std::string(entry_name(entry))] = listed->second;
    }
    return record.dump();
}

std::optional<RecordEntries> parse_record(std::string_view text) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // bad text returns none instead of throwing.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto names = document.find(kEntriesMember);
    if (names == document.end() || !names->is_array()) return std::nullopt;
    const auto held_by = document.find(kHoldersMember);
    const bool has_holders = held_by != document.end();
    // A missing "held_by" is accepted and leaves every entry without holders; one of any other
    // type rejects the whole record.
    if (has_holders && !held_by->is_object()) return std::nullopt;
    RecordEntries entries;
    for (const auto& name : *names) {
        if (!name.is_string()) continue;
        const auto entry = setting_named(name.get<std::string>());
        if (!entry) continue;
        // The entry exists before holders are looked up, so a known name is kept even without
        // holders; a name listed twice yields the same single entry.
        Holders& holders = entries[*entry];
        if (!has_holders) continue;
        const auto numbers = held_by->find(name.get<std::string>());
        if (numbers != held_by->end()) holders = holders_in(*numbers);
    }
    return entries;
}

}  // namespace orlix::checks
