#pragma once
// What PowerShell's parser reported about one script, and the rules the
// check holds every script to. The rules are plain functions of the facts,
// so that the check itself is tested on scripts that break them.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlix::testing {

struct CommandFacts {
    std::string name;
    // "-Name" per parameter ("-Name:" with an attached argument), "value"
    // for anything else, in order.
    std::vector<std::string> elements;
};

struct ScriptFacts {
    std::vector<std::string> errors;
    std::vector<std::string> shape;                             // "depth:node kind:detail", in tree order
    std::vector<std::pair<std::string, std::string>> constants;  // value, string kind
    std::vector<std::string> token_kinds;
    std::vector<std::string> expandable_strings;
    std::vector<CommandFacts> commands;
    int replace_with_script_block = 0;
    // The texts of the first two statements, or what comes before the
    // statements.
    std::vector<std::string> leading_statements;
};

ScriptFacts script_facts_from_json(const nlohmann::json& facts);

// The syntax found that Windows PowerShell 5.1 does not have, described.
std::vector<std::string> windows_powershell_51_gaps(const ScriptFacts& facts);

// What runs before the statement that limits the module path to
// PowerShell's own folder, described; nothing when that statement is first.
std::vector<std::string> module_path_not_limited_first(const ScriptFacts& facts);

// What runs between that statement and the one that keeps warnings off
// standard output, described; nothing when that statement comes next.
std::vector<std::string> warnings_not_silenced_next(const ScriptFacts& facts);

// The commands that take a path (and read it as a wildcard pattern unless it
// comes as -LiteralPath) that are given one another way, described.
std::vector<std::string> paths_given_as_patterns(const ScriptFacts& facts);

// How the outside texts fail to stay inside one string constant each: the
// script's tree must be the baseline's, with the string constant that holds
// marker number k in the baseline holding outside[k] as a verbatim
// (single-quoted) string, and every other string constant unchanged.
std::vector<std::string> outside_text_escapes(const ScriptFacts& script, const ScriptFacts& baseline,
                                              const std::vector<std::string>& outside);

}  // namespace orlix::testing
