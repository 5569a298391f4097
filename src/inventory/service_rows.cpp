/*
 * Parses "name|display|path" service lines and derives each executable's lower-cased file name
 * from its Windows path. windows_file_name splits at both slash kinds and drops the volume
 * components of the drive, UNC and long-path forms. It keeps a drive-relative name, ignores "."
 * and answers empty for a path that ends at "..".
 */
#include "service_rows.h"

#include "text/text.h"

namespace orlix {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Has no field limit: every '|' splits, so "a||b" gives "a", "", "b", and text with no separator
// gives one part.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // Running to path.size() inclusive flushes the last component. Runs of separators give no
    // empty component, because at > start fails: "C:\\a\\\\b.exe" gives "C:", "a", "b.exe".
    for (std::size_t at = 0; at <= path.size(); ++at) {
        if (at < path.size() && !is_separator(path[at])) continue;
        if (at > start) components.push_back(path.substr(start, at - start));
        start = at + 1;
    }
    return components;
}

// The components that name the volume rather than a file: "C:", or the
// server and share of "\\server\share" ("\\?\C:" and "\\?\UNC\server\share"
// for the long-path forms).
std::size_t prefix_components(std::string_view path, const std::vector<std::string_view>& components) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
    if (drive) return 1;
    // A path that neither starts with a drive letter nor with two separators is relative, and all
    // its components are file parts.
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1]) || components.empty()) return 0;
    if (components[0] == "?" || components[0] == ".") {
        // "\\?\UNC\server\share" splits into "?", "UNC", "server", "share" and drops 4; "\\?\C:"
        // and "\\server\share" drop 2.
        if (components.size() > 1 && text::equals_ignore_ascii_case(components[1], "UNC")) return 4;
        return 2;
    }
    return 2;
}

}  // namespace

std::string windows_file_name(std::string_view path) {
    auto components = path_components(path);
    // The minimum covers paths such as "\\server", which have fewer components than their prefix
    // count.
    const std::size_t prefix = std::min(prefix_components(path, components), components.size());
    // A drive-relative path ("C:tool.exe") keeps its name in the drive's component.
    std::string_view drive_relative;
    // "C:tool.exe" is the single component "C:tool.exe", and substr(2) recovers "tool.exe"; a
    // plain "C:" keeps nothing.
    if (prefix == 1 && components[0].size() > 2) drive_relative = components[0].substr(2);
    components.erase(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(prefix));
    if (!drive_relative.empty()) components.insert(components.begin(), drive_relative);
    std::erase(components, std::string_view("."));
    // A path ending at ".." names no file, so the answer is empty rather than the parent's name.
    if (components.empty() || components.back() == "..") return "";
    return std::string(components.back());
}

std::optional<ServiceRow> parse_service_line(std::string_view line) {
    const auto fields = split_at(text::trim(line), '|');
    // Lines with fewer than three fields or an empty name are dropped; fields after the third are
    // ignored.
    if (fields.size() < 3 || fields[0].empty()) return std::nullopt;
    ServiceRow row;
    row.name = std::string(fields[0]);
    // An empty display field falls back to the service name.
    row.display_name = std::string(fields[1].empty() ? fields[0] : fields[1]);
    row.executable_path = std::string(text::trim(fields[2]));
    // executable_name is empty when the path names no file.
    row.executable_name = text::to_lower(windows_file_name(row.executable_path));
    return row;
}

std::vector<ServiceRow> parse_service_rows(std::string_view output) {
    std::vector<ServiceRow> rows;
    for (const auto line : text::split_lines(output)) {
        if (auto row = parse_service_line(line)) rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace orlix
