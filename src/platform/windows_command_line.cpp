/*
 * Quotes each argument so that CommandLineToArgvW splitting gives it back unchanged, and joins the
 * quoted program path and the arguments with single spaces.
 */
#include "windows_command_line.h"

namespace orlix::platform {
namespace {

bool needs_quotes(std::string_view argument) {
    // An empty argument also needs quotes, or it would vanish from the split.
    return argument.empty() || argument.find_first_of(" \t\n\v\r\"") != std::string_view::npos;
}

}  // namespace

std::string quote_windows_argument(std::string_view argument) {
    if (!needs_quotes(argument)) return std::string(argument);
    std::string quoted = "\"";
    std::size_t pending_backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            // Backslashes are held back until the next character shows whether they stand before a
            // quote.
            ++pending_backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote escaped.
            quoted.append(pending_backslashes * 2 + 1, '\\');
        } else {
            quoted.append(pending_backslashes, '\\');
        }
        pending_backslashes = 0;
        quoted.push_back(c);
    }
    // Backslashes before the closing quote are doubled so that it stays one.
    quoted.append(pending_backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string windows_command_line(std::string_view program_path, const std::vector<std::string>& arguments) {
    std::string line = "\"";
    line.append(program_path);
    line.push_back('"');
    for (const auto& argument : arguments) {
        line.push_back(' ');
        line += quote_windows_argument(argument);
    }
    return line;
}

}  // namespace orlix::platform
