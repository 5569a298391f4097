#pragma once
// One row of the text-rule tables: an input and what the rule makes of it.

#include <ostream>

namespace orlix::text {

struct Case {
    const char* input;
    const char* expected;
};

inline void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.input << '"'; }

}  // namespace orlix::text
