/*
 * Reads every .h and .cpp file under a sources directory as raw text and searches it with regular
 * expressions. The searches find script constants and builders, and every call of run_powershell
 * or run_scan_script together with its second argument. Nothing is parsed as C++, so a match
 * inside a comment or string literal counts as well. The call's text is split into arguments by
 * counting brackets, and identifiers_in lists every identifier-shaped word of a text.
 */
#include "source_scan.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace orlix::testing {
namespace {

namespace fs = std::filesystem;

// Walks the tree recursively; order follows the directory iterator. std::filesystem throws if
// `sources` cannot be iterated.
std::vector<fs::path> source_files(const fs::path& sources) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) files.push_back(entry.path());
    }
    return files;
}

std::string contents_of(const fs::path& file) {
    // Binary mode reads the bytes as stored, with no newline translation.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments of the call whose "(" is at `open`, split at top-level commas.
std::vector<std::string> call_arguments(const std::string& code, std::size_t open) {
    // Starts with one empty argument, so "f()" gives {""}. Trace "f(a, g(b, c))" from "(": the
    // first "(" is skipped, "a" fills argument 0, and the comma at depth 1 opens " g(b, c)". The
    // inner comma sits at depth 2 and stays, and the last ")" ends the scan. Arguments keep their
    // surrounding spaces.
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (std::size_t at = open; at < code.size(); ++at) {
        const char c = code[at];
        if (c == '(' || c == '{' || c == '[') {
            if (depth++ == 0) continue;
        } else if (c == ')' || c == '}' || c == ']') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            arguments.emplace_back();
            continue;
        }
        arguments.back().push_back(c);
    }
    return arguments;
}

}  // namespace

std::set<std::string> script_names_in_sources(const fs::path& sources) {
    // kConstant matches "kScanScript =" and kBuilder matches "std::string foo_script(", capturing
    // the name in group 1.
    static const std::regex kConstant(R"(\b(k[A-Z][A-Za-z0-9]*Script)\s*=)");
    static const std::regex kBuilder(R"(std::string\s+([a-z][a-z0-9_]*_script)\s*\()");
    std::set<std::string> names;
    for (const auto& file : source_files(sources)) {
        const std::string code = contents_of(file);
        for (const auto* pattern : {&kConstant, &kBuilder}) {
            for (std::sregex_iterator it(code.begin(), code.end(), *pattern), end; it != end; ++it)
                names.insert((*it)[1].str());
        }
    }
    return names;
}

std::vector<PowerShellCall> powershell_calls_in_sources(const fs::path& sources) {
    // run_scan_script hands its script straight to run_powershell: its callers
    // are the ones that name the script.
    static const std::regex kCall(R"(\b(?:run_powershell|run_scan_script)\s*\()");
    static const std::string kWrapper = "inventory/scan_script_run.";
    std::vector<PowerShellCall> calls;
    for (const auto& file : source_files(sources)) {
        const std::string relative = fs::relative(file, sources).generic_string();
        // Files under platform/ and every file whose relative path starts with the wrapper prefix
        // (its .h and .cpp alike) are skipped.
        if (relative.starts_with("platform/") || relative.starts_with(kWrapper)) continue;
        const std::string code = contents_of(file);
        for (std::sregex_iterator it(code.begin(), code.end(), kCall), end; it != end; ++it) {
            // Every match ends with "(", so its last character is where call_arguments starts.
            const auto open = static_cast<std::size_t>(it->position() + it->length() - 1);
            const auto arguments = call_arguments(code, open);
            // The second argument is taken as the script; a call with one argument records an
            // empty string.
            calls.push_back({relative, arguments.size() > 1 ? arguments[1] : std::string()});
        }
    }
    return calls;
}

std::set<std::string> identifiers_in(const std::string& code) {
    static const std::regex kIdentifier(R"([A-Za-z_][A-Za-z0-9_]*)");
    std::set<std::string> names;
    for (std::sregex_iterator it(code.begin(), code.end(), kIdentifier), end; it != end; ++it) names.insert(it->str());
    return names;
}

}  // namespace orlix::testing
