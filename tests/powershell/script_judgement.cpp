/*
 * Turns the JSON facts that PowerShell's parser reported about one script into ScriptFacts, then
 * applies each rule to them as a plain function. Each rule returns human-readable descriptions and
 * is empty when the script passes. Constant tables list the token kinds, cmdlets and parameters
 * that Windows PowerShell 5.1 lacks, and the cmdlets whose path parameter takes wildcards.
 * Commands are matched against these tables ignoring case. The leading statements are compared
 * with the platform's fixed texts, and a script's tree and string constants are compared with a
 * baseline built with markers. Quoted script text in a description is cut to its first 80
 * characters.
 */
#include "script_judgement.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/powershell_module_path.h"
#include "platform/powershell_warnings.h"
#include "script_catalogue.h"
#include "text/text.h"

namespace orlix::testing {
namespace {

using nlohmann::json;

// Reads a JSON array as texts. A non-array gives an empty vector, and a non-string item is kept as
// its JSON dump, so 3 becomes "3" rather than throwing or being dropped.
std::vector<std::string> strings_of(const json& list) {
    std::vector<std::string> texts;
    if (!list.is_array()) return texts;
    for (const auto& item : list) texts.push_back(item.is_string() ? item.get<std::string>() : item.dump());
    return texts;
}

// Token kinds of syntax added after Windows PowerShell 5.1.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kNewTokenKinds = {{
    {"QuestionMark", "the ternary operator ?:"},
    {"QuestionQuestion", "the null-coalescing operator ??"},
    {"QuestionQuestionEquals", "the null-coalescing assignment ?\?="},
    {"QuestionDot", "the null-conditional member access ?."},
    {"QuestionLBracket", "the null-conditional index ?["},
    {"AndAnd", "the pipeline chain operator &&"},
    {"OrOr", "the pipeline chain operator ||"},
}};

// Cmdlets and parameters that Windows PowerShell 5.1 does not have.
constexpr std::array<std::string_view, 8> kNewCmdlets = {"Join-String",  "Get-Error",       "Test-Json",
                                                         "Remove-Service", "Get-Uptime",   "ConvertFrom-Markdown",
                                                         "Remove-Alias", "Clear-RecycleBin"};
// Each pair is cmdlet and parameter name without its dash; a parameter is reported only on the
// cmdlet it is paired with.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kNewParameters = {{
    {"ForEach-Object", "Parallel"},
    {"ForEach-Object", "ThrottleLimit"},
    {"ForEach-Object", "AsJob"},
    {"ConvertFrom-Json", "AsHashtable"},
    {"ConvertFrom-Json", "Depth"},
    {"ConvertFrom-Json", "NoEnumerate"},
    {"Get-Content", "AsByteStream"},
    {"Set-Content", "AsByteStream"},
    {"Invoke-WebRequest", "SkipCertificateCheck"},
    {"Invoke-RestMethod", "SkipCertificateCheck"},
    {"Select-String", "Raw"},
    {"Get-Random", "Shuffle"},
}};

// Cmdlets whose path parameter takes wildcards; -LiteralPath (alias PSPath,
// LP) does not.
constexpr std::array<std::string_view, 22> kPathCmdlets = {
    "Get-AuthenticodeSignature", "Get-Item",      "Get-ItemProperty", "Get-ChildItem", "Remove-Item",
    "Test-Path",                 "Get-Content",   "Set-Content",      "Add-Content",   "Clear-Content",
    "Copy-Item",                 "Move-Item",     "Rename-Item",      "Get-FileHash",  "Resolve-Path",
    "Set-ItemProperty",          "Get-Acl",       "Set-Acl",          "Invoke-Item",   "Import-Csv",
    "Split-Path",                "Set-AuthenticodeSignature",
};

std::string lower(std::string_view text) { return text::to_lower(text); }

// Elements carry a trailing ":" when the argument is attached, so "-LiteralPath:" is stripped to
// "-literalpath" before comparing. Lowering first lets "-LP" and "-PSPath" in any case match.
bool is_literal_path_parameter(std::string_view element) {
    std::string name = lower(element);
    if (!name.empty() && name.back() == ':') name.pop_back();
    return name == "-literalpath" || name == "-pspath" || name == "-lp";
}

// Per CommandFacts, parameter names are the elements that begin with "-", and anything else is a
// value.
bool is_parameter(std::string_view element) { return element.starts_with("-"); }

// 7's new escapes in expandable strings: `e and `u{...}.
bool uses_new_escape(std::string_view text) {
    // Stopping at size - 1 keeps a lone backtick at the end from reading past the text. Trace
    // "``e": at 0 the next character is "`", so at is bumped past it and the loop moves on to 2,
    // where "e" is plain text, giving false. "a`e" gives true at 1.
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != '`') continue;
        const char next = text[at + 1];
        // A bare `u is not flagged; the escape counts only when "{" follows directly.
        if (next == 'e' || (next == 'u' && at + 2 < text.size() && text[at + 2] == '{')) return true;
        ++at;  // the escaped character is spent
    }
    return false;
}

}  // namespace

// Missing keys fall back to an empty array, "" or 0, so a sparse report still yields a
// ScriptFacts. `facts` itself must be a JSON object, since nlohmann's value() throws otherwise.
ScriptFacts script_facts_from_json(const json& facts) {
    ScriptFacts read;
    read.errors = strings_of(facts.value("errors", json::array()));
    read.shape = strings_of(facts.value("shape", json::array()));
    for (const auto& constant : facts.value("constants", json::array())) {
        // Constants keep their order as (value, kind) pairs, because outside_text_escapes compares
        // them with the baseline's index by index.
        read.constants.emplace_back(constant.value("value", std::string()), constant.value("type", std::string()));
    }
    read.token_kinds = strings_of(facts.value("token_kinds", json::array()));
    read.expandable_strings = strings_of(facts.value("expandable_strings", json::array()));
    for (const auto& command : facts.value("commands", json::array())) {
        read.commands.push_back({command.value("name", std::string()), strings_of(command.value("elements", json::array()))});
    }
    // A count of -replace uses with a script block; only whether it is above zero is checked.
    read.replace_with_script_block = facts.value("replace_with_script_block", 0);
    read.leading_statements = strings_of(facts.value("leading_statements", json::array()));
    return read;
}

namespace {

// What the statement numbered `index` must be, described when it is not.
std::vector<std::string> statement_differs(const ScriptFacts& facts, std::size_t index, std::string_view wanted,
                                           std::string_view where) {
    // The statement is given with its closing ";", which ends it but is no part of it.
    if (wanted.ends_with(';')) wanted.remove_suffix(1);
    // An index past the reported statements reads as "", which is described as "missing".
    const std::string found = index < facts.leading_statements.size() ? facts.leading_statements[index] : "";
    if (found == wanted) return {};
    return {"the script's " + std::string(where) + " statement is " +
            (found.empty() ? std::string("missing") : found.substr(0, 80))};
}

}  // namespace

// Statement 0 must equal the platform's module-path statement; its trailing ";" is dropped by
// statement_differs before comparing.
std::vector<std::string> module_path_not_limited_first(const ScriptFacts& facts) {
    return statement_differs(facts, 0, platform::kPowerShellModulePath, "first");
}

// Statement 1 must equal the platform's warning-silencing statement. It is checked on its own, so
// both this and the first-statement rule can report.
std::vector<std::string> warnings_not_silenced_next(const ScriptFacts& facts) {
    return statement_differs(facts, 1, platform::kPowerShellNoWarnings, "second");
}

std::vector<std::string> windows_powershell_51_gaps(const ScriptFacts& facts) {
    std::vector<std::string> gaps;
    // Each new token kind is reported once, however often the script uses it.
    for (const auto& [kind, what] : kNewTokenKinds) {
        if (std::find(facts.token_kinds.begin(), facts.token_kinds.end(), kind) != facts.token_kinds.end())
            gaps.emplace_back(what);
    }
    for (const auto& command : facts.commands) {
        const std::string name = lower(command.name);
        // The command name is lowered once, and each table name is lowered at comparison, so
        // "join-string" matches "Join-String".
        for (const auto cmdlet : kNewCmdlets) {
            if (name == lower(cmdlet)) gaps.push_back("the cmdlet " + std::string(cmdlet));
        }
        for (const auto& [cmdlet, parameter] : kNewParameters) {
            if (name != lower(cmdlet)) continue;
            // Each element that names the parameter adds a gap, so a parameter given twice is
            // reported twice. "-Depth:" is accepted the same as "-Depth".
            for (const auto& element : command.elements) {
                std::string given = lower(element);
                if (!given.empty() && given.back() == ':') given.pop_back();
                if (given == "-" + lower(parameter))
                    gaps.push_back(std::string(cmdlet) + " -" + std::string(parameter));
            }
        }
    }
    for (const auto& text : facts.expandable_strings) {
        // Each expandable string that uses a 7-only escape is reported with its first 80
        // characters.
        if (uses_new_escape(text)) gaps.push_back("the escape `e or `u{} in " + text.substr(0, 80));
    }
    if (facts.replace_with_script_block > 0) gaps.emplace_back("-replace with a script block");
    return gaps;
}

// A path cmdlet is reported unless its only path comes through -LiteralPath. Having -LiteralPath
// is not enough if a positional value or a -Path/-FilePath parameter is also present. Example:
// "Get-Item -LiteralPath value" passes, while "Get-Item value" and "Get-Item -LiteralPath value
// value" are reported.
std::vector<std::string> paths_given_as_patterns(const ScriptFacts& facts) {
    std::vector<std::string> found;
    for (const auto& command : facts.commands) {
        const bool takes_path = std::any_of(kPathCmdlets.begin(), kPathCmdlets.end(),
                                            [&](std::string_view cmdlet) { return lower(command.name) == lower(cmdlet); });
        if (!takes_path) continue;
        const auto& elements = command.elements;
        const bool literal = std::any_of(elements.begin(), elements.end(), is_literal_path_parameter);
        // A value that follows no parameter is positional: the wildcard path.
        bool positional = false;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (is_parameter(elements[i])) continue;
            // A value is positional when it is first, follows another value, or follows "-Name:",
            // whose argument is already attached. So "-LiteralPath:" followed by "value" makes
            // that value a positional wildcard path.
            if (i == 0 || !is_parameter(elements[i - 1]) || elements[i - 1].back() == ':') positional = true;
        }
        const bool wildcard_parameter = std::any_of(elements.begin(), elements.end(), [](const std::string& element) {
            const std::string name = lower(element);
            // The prefix test also catches "-Path:" and "-FilePath:" with an attached argument.
            return name.starts_with("-path") || name.starts_with("-filepath");
        });
        if (!literal || positional || wildcard_parameter) {
            std::string shown = command.name;
            // The whole command is shown as its name and elements joined by spaces.
            for (const auto& element : elements) shown += " " + element;
            found.push_back(shown);
        }
    }
    return found;
}

// The checks run in stages and return at the first stage that fails. A differing tree gives only
// the first differing node, and a different constant count gives one message. Only when both match
// are the constants paired by index, checking marker constants against `outside` and all others
// for being unchanged.
std::vector<std::string> outside_text_escapes(const ScriptFacts& script, const ScriptFacts& baseline,
                                              const std::vector<std::string>& outside) {
    std::vector<std::string> escapes;
    if (script.shape != baseline.shape) {
        std::size_t at = 0;
        while (at < script.shape.size() && at < baseline.shape.size() && script.shape[at] == baseline.shape[at]) ++at;
        escapes.push_back("the tree differs from the baseline's at node " + std::to_string(at) + ": " +
                          (at < script.shape.size() ? script.shape[at] : "(end)") + " in place of " +
                          (at < baseline.shape.size() ? baseline.shape[at] : "(end)"));
        return escapes;
    }
    if (script.constants.size() != baseline.constants.size()) {
        escapes.emplace_back("the number of string constants differs from the baseline's");
        return escapes;
    }
    // Counts how many of the baseline's constants hold each marker, which must be exactly one.
    std::vector<int> seen(outside.size(), 0);
    for (std::size_t i = 0; i < script.constants.size(); ++i) {
        const auto& [value, kind] = script.constants[i];
        const auto& [baseline_value, baseline_kind] = baseline.constants[i];
        std::size_t marker = outside.size();
        // If the baseline value equals several markers, the last k is kept.
        for (std::size_t k = 0; k < outside.size(); ++k) {
            if (baseline_value == outside_marker(k)) marker = k;
        }
        // A constant holding no marker must keep both its value and its string kind.
        if (marker == outside.size()) {
            if (value != baseline_value || kind != baseline_kind)
                escapes.push_back("the constant \"" + baseline_value.substr(0, 80) + "\" became \"" +
                                  value.substr(0, 80) + "\"");
            continue;
        }
        ++seen[marker];
        // Outside text must sit in a single-quoted string, which PowerShell does not expand.
        if (kind != "SingleQuoted") escapes.push_back("outside text " + std::to_string(marker) + " is in a " + kind + " string");
        // Any change in the text as parsed, such as a quote in the outside text ending the string
        // early, makes the value differ from outside[marker].
        if (value != outside[marker])
            escapes.push_back("outside text " + std::to_string(marker) + " is read as \"" + value.substr(0, 80) +
                              "\"");
    }
    for (std::size_t k = 0; k < outside.size(); ++k) {
        // A marker found in none or in several constants is reported with its count, such as "is
        // in 0 string constants".
        if (seen[k] != 1) escapes.push_back("outside text " + std::to_string(k) + " is in " + std::to_string(seen[k]) +
                                            " string constants of the baseline, not one");
    }
    return escapes;
}

}  // namespace orlix::testing
