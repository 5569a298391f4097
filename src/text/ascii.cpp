// Byte-level rules: ASCII case, byte order, lines and executable names. No
// Unicode tables needed.

#include <algorithm>

#include "text.h"

namespace orlix::text {
namespace {

// Only the bytes 'A' to 'Z' change, so bytes of UTF-8 sequences pass through and non-ASCII letters
// must match byte for byte.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool contains_ignore_ascii_case(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    // Tries each start offset in turn. For "Foo.EXE" and ".exe", offsets 0 to 3 are tried and 3
    // matches. An empty needle matches at offset 0, even in an empty haystack.
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (equals_ignore_ascii_case(haystack.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

// std::char_traits<char> compares as unsigned char, which is byte order.
void sort_by_bytes(std::vector<std::string>& texts) { std::sort(texts.begin(), texts.end()); }

void sort_unique_by_bytes(std::vector<std::string>& texts) {
    sort_by_bytes(texts);
    // std::unique drops only adjacent repeats; the sort before it puts every repeat next to its
    // twin.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The loop ends once start reaches the end of the text, so "a\n" gives only "a" and empty text
    // gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a line ended by a line feed loses its '\r': "a\r\nb\r" gives "a" and "b\r".
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string with_exe_suffix(std::string_view name) {
    std::string out(name);
    // The suffix test is exact in case. executable_match_key lower-cases first, so "APP.EXE"
    // becomes "app.exe" instead of gaining a second suffix.
    if (!ends_with(name, ".exe")) out += ".exe";
    return out;
}

}  // namespace orlix::text
