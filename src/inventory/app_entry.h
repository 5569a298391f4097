#pragma once
// One entry of the close-apps list: a running application, background
// program or service, and whether it may stay open during the exam.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlix {

struct AppEntry {
    std::string name;          // executable name, case as the system reports it
    std::string display_name;  // file description, or the name when there is none
    std::uint32_t pid = 0;     // 0 for a service
    bool is_allowed = false;

    bool operator==(const AppEntry&) const = default;
};

// An array of {"name", "display_name", "pid", "is_allowed"} objects.
nlohmann::ordered_json app_entries_json(const std::vector<AppEntry>& entries);

// Stable: entries to close first, then by name byte for byte (capitals first).
void sort_app_entries(std::vector<AppEntry>& entries);

// Stable: by display name byte for byte (capitals first, a prefix before the
// longer names it begins).
void sort_by_display_name(std::vector<AppEntry>& entries);

}  // namespace orlix
