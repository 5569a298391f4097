#pragma once
// Texts from outside the client (paths, process, service and device names,
// version names, a name the page sends) that try to leave the string they
// are put into: every quote character PowerShell knows, its sub-expression,
// variable and escape syntax, statement and pipeline separators, a comment,
// line breaks, NUL, letters outside ASCII and a very long name.

#include <string>
#include <vector>

namespace orlix::testing {

struct HostileText {
    std::string label;
    std::string text;
};

std::vector<HostileText> hostile_texts();

// Whether no command line can carry the text (it holds a NUL).
bool holds_nul(const std::string& text);

}  // namespace orlix::testing
