#pragma once
// The lines of the windowed-process script: "pid|process name|display|path".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processes.h"

namespace orlix {

struct ProcessRow {
    std::string image_name;  // the process name with ".exe", case as reported
    std::string display;
    std::uint32_t pid = 0;
    // Lower-cased, without a leading "\\?\"; none when the script could not
    // read it.
    std::optional<std::string> path;

    bool operator==(const ProcessRow&) const = default;
};

// The row of one line, or none when the line is not usable (no name, an id
// that is not a decimal u32, a single field).
std::optional<ProcessRow> parse_process_line(std::string_view line);

// The usable rows of a script's output, in output order.
std::vector<ProcessRow> parse_process_rows(std::string_view output);

// The rows, each one the script gave no path taking the path that the
// process table holds for its pid, in the same form. Windows PowerShell
// reads no path of an elevated process for a caller that is not elevated;
// the process table reads it with limited query rights.
std::vector<ProcessRow> with_paths_from_process_table(std::vector<ProcessRow> rows,
                                                      const std::vector<platform::ProcessInfo>& processes);

}  // namespace orlix
