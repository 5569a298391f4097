/*
 * Wraps text as a PowerShell single-quoted literal. Any of the five characters PowerShell treats
 * as a single quote is doubled, so none of them can end the literal early.
 */
#include "powershell_quoting.h"

#include <array>

#include "text/text.h"

namespace orlix {
namespace {

// U+0027 and U+2018 to U+201B in UTF-8.
constexpr std::array<std::string_view, 5> kSingleQuotes = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};

// The byte length of a single quote that starts at `at`: 1 for the ASCII quote, 3 for the UTF-8
// ones, 0 for anything else.
std::size_t single_quote_length_at(std::string_view text, std::size_t at) {
    for (const auto quote : kSingleQuotes) {
        if (text.substr(at, quote.size()) == quote) return quote.size();
    }
    return 0;
}

}  // namespace

std::string ps_single_quoted(std::string_view text) {
    std::string quoted = "'";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t quote = single_quote_length_at(text, at);
        const std::size_t length = quote ? quote : 1;
        const std::string_view piece = text.substr(at, length);
        quoted.append(piece);
        // Example: "it's" becomes 'it''s', and a curly quote is doubled in the same way with its
        // own three bytes.
        if (quote) quoted.append(piece);
        at += length;
    }
    quoted.push_back('\'');
    return quoted;
}

std::vector<std::string> quote_ps_names(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    // Names are lower-cased before quoting, the same way stop_service_script treats a service
    // name.
    for (const auto& name : names) quoted.push_back(ps_single_quoted(text::to_lower(name)));
    return quoted;
}

}  // namespace orlix
