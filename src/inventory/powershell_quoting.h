#pragma once
// Text put into a PowerShell script as a single-quoted literal. PowerShell
// ends such a literal at U+0027 and also at the typographic quotes U+2018,
// U+2019, U+201A and U+201B; each of them is doubled, so that names and paths
// from the file system or the platform can never end the literal early.

#include <string>
#include <string_view>
#include <vector>

namespace orlix {

// "'" + text with every single-quote character doubled + "'".
std::string ps_single_quoted(std::string_view text);

// Each name lower-cased and single-quoted, in the given order.
std::vector<std::string> quote_ps_names(const std::vector<std::string>& names);

}  // namespace orlix
