/*
 * Turns app entries into a JSON list and gives the two orders the lists are shown in, each keeping
 * equal entries in their input order.
 */
#include "app_entry.h"

#include <algorithm>
#include <tuple>

namespace orlix {

nlohmann::ordered_json app_entries_json(const std::vector<AppEntry>& entries) {
    // ordered_json keeps each object's keys in the order written below.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
        list.push_back({{"name", entry.name},
                        {"display_name", entry.display_name},
                        {"pid", entry.pid},
                        {"is_allowed", entry.is_allowed}});
    }
    return list;
}

void sort_app_entries(std::vector<AppEntry>& entries) {
    // std::string compares its bytes as unsigned char, shorter prefix first.
    std::stable_sort(entries.begin(), entries.end(), [](const AppEntry& a, const AppEntry& b) {
        // false sorts before true, so entries not allowed come first: {false, "z"} precedes {true,
        // "a"}.
        return std::tie(a.is_allowed, a.name) < std::tie(b.is_allowed, b.name);
    });
}

void sort_by_display_name(std::vector<AppEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AppEntry& a, const AppEntry& b) { return a.display_name < b.display_name; });
}

}  // namespace orlix
