/*
 * Turns the lines of the windowed-process script into ProcessRow values, and fills in executable
 * paths that the script could not read. Each line is trimmed and split at '|' into at most four
 * fields. It is kept only when its first field is a decimal pid and its second a non-empty name.
 * with_paths_from_process_table runs on the parsed rows afterwards and passes the snapshot's paths
 * through the same row_path as the script's paths, so paths from both sources take one form.
 */
#include "process_line.h"

#include <algorithm>
#include <charconv>

#include "text/text.h"

namespace orlix {
namespace {

// At most `count` fields; the last one keeps any further separator.
std::vector<std::string_view> split_fields(std::string_view line, char separator, std::size_t count) {
    std::vector<std::string_view> fields;
    // Stops one field short of `count`, so the rest of the line, separators included, becomes the
    // last field: with count 4, "1|a|b|c|d" gives "1", "a", "b", "c|d".
    while (fields.size() + 1 < count) {
        const auto at = line.find(separator);
        if (at == std::string_view::npos) break;
        fields.push_back(line.substr(0, at));
        line.remove_prefix(at + 1);
    }
    // A line with no separator gives one field, the whole line, so fields[0] always exists.
    fields.push_back(line);
    return fields;
}

// Decimal digits with an optional leading "+", no larger than 4294967295.
std::optional<std::uint32_t> parse_pid(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // A sign left after the one '+' is stripped is refused here, so "++7" and "+-7" never parse.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports an error above 4294967295 and stops at the first non-digit, so "12a" is
    // refused rather than read as 12.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lower-cased, without a leading "\\?\".
std::string row_path(std::string_view path) {
    std::string lowered = text::to_lower(path);
    if (lowered.size() >= 4 && lowered.compare(0, 4, "\\\\?\\") == 0) lowered.erase(0, 4);
    return lowered;
}

}  // namespace

std::optional<ProcessRow> parse_process_line(std::string_view line) {
    const auto fields = split_fields(text::trim(line), '|', 4);
    const auto pid = parse_pid(text::trim(fields[0]));
    // A line without '|' has a single field and is refused here even when its pid parses.
    if (!pid || fields.size() < 2) return std::nullopt;
    const std::string_view name = text::trim(fields[1]);
    if (name.empty()) return std::nullopt;

    ProcessRow row;
    row.pid = *pid;
    row.image_name = std::string(name) + ".exe";
    // With only two fields the display falls back to the name field, and a display that trims to
    // empty falls back to the name.
    row.display = std::string(text::trim(fields.size() > 2 ? fields[2] : fields[1]));
    if (row.display.empty()) row.display = std::string(name);
    const std::string_view path = fields.size() > 3 ? text::trim(fields[3]) : std::string_view();
    if (!path.empty()) row.path = row_path(path);
    return row;
}

std::vector<ProcessRow> parse_process_rows(std::string_view output) {
    std::vector<ProcessRow> rows;
    for (const auto line : text::split_lines(output)) {
        if (auto row = parse_process_line(line)) rows.push_back(std::move(*row));
    }
    return rows;
}

std::vector<ProcessRow> with_paths_from_process_table(std::vector<ProcessRow> rows,
                                                      const std::vector<platform::ProcessInfo>& processes) {
    for (auto& row : rows) {
        if (row.path) continue;
        const auto found = std::find_if(processes.begin(), processes.end(),
                                        [&](const platform::ProcessInfo& process) { return process.pid == row.pid; });
        // A pid absent from the snapshot, or one without an executable path, leaves the row
        // without a path.
        if (found == processes.end() || !found->executable_path) continue;
        const std::string_view path = text::trim(*found->executable_path);
        if (!path.empty()) row.path = row_path(path);
    }
    return rows;
}

}  // namespace orlix
