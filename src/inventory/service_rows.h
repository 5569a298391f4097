#pragma once
// The lines of the service script, "name|display name|executable", and the
// Windows rule for the file-name part of a path that reading them needs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlix {

struct ServiceRow {
    std::string name;             // lower case, as the script prints it
    std::string display_name;     // the name when the service has none
    std::string executable_path;  // trimmed; may be empty
    std::string executable_name;  // its file-name part, lower-cased; may be empty

    bool operator==(const ServiceRow&) const = default;
};

// The row of one line, trimmed and split at every "|"; none for a line with
// fewer than three fields or an empty first field. Fields after the third
// are ignored.
std::optional<ServiceRow> parse_service_line(std::string_view line);

// The usable rows, in output order; the lines that give none are left out.
std::vector<ServiceRow> parse_service_rows(std::string_view output);

// The last component of a Windows path ("\" and "/" both separate, a trailing
// separator ignored, "." components skipped), or empty for a path without
// one: a bare drive or share, a root, or a path ending in "..".
std::string windows_file_name(std::string_view path);

}  // namespace orlix
