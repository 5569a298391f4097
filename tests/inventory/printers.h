/*
 * PrintTo overloads in the records' own namespace, which Google Test uses so that a failed
 * comparison shows an AppEntry as name, quoted display name, pid and allowed flag, and a
 * ProcessRow with its path or the words no path.
 */
#pragma once
// Readable failure messages for the inventory's records.

#include <ostream>

#include "app_entry.h"
#include "process_line.h"

namespace orlix {

inline void PrintTo(const AppEntry& entry, std::ostream* out) {
    *out << "{" << entry.name << ", \"" << entry.display_name << "\", " << entry.pid << ", "
         << (entry.is_allowed ? "allowed" : "not allowed") << "}";
}

inline void PrintTo(const ProcessRow& row, std::ostream* out) {
    *out << "{" << row.image_name << ", \"" << row.display << "\", " << row.pid << ", "
         << (row.path ? *row.path : std::string("no path")) << "}";
}

}  // namespace orlix
