#pragma once
// How the peripheral probes read a script's standard output: lines split at
// line feeds, stripped of Unicode white space, empty ones skipped.

#include <string_view>
#include <vector>

#include "text/text.h"

namespace orlix::checks {

inline std::vector<std::string_view> probe_output_lines(std::string_view standard_output) {
    std::vector<std::string_view> lines;
    for (const auto line : text::split_lines(standard_output)) {
        const auto stripped = text::trim(line);
        if (!stripped.empty()) lines.push_back(stripped);
    }
    return lines;
}

}  // namespace orlix::checks
