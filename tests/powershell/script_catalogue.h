#pragma once
// Every PowerShell script the client can send, built by the client's own
// script builders: the table the PowerShell script check enumerates. Each
// builder says which of the sources' script constants and builders it
// covers, and how far the check goes with it; the check fails for a script
// of the sources, or of the fake PowerShell, that no builder here covers.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlix::testing {

// One script text. Outside text enters `script`; `baseline` is the same
// builder given a plain marker in place of each outside text, and `outside`
// holds the string values PowerShell must read where the markers stand.
struct ScriptCase {
    std::string label;
    std::string script;
    std::string baseline;
    std::vector<std::string> outside;
};

// A script run under PowerShell against stand-ins for the Windows-only
// cmdlets and answered by the fake PowerShell, for the same machine.
// `expected` (when set) is the output both must print, each line ended by
// a line feed. A run that `stops` ends on a cmdlet's error: PowerShell
// reports it (powershell -Command then exits with status 1), and the fake
// PowerShell exits with a status other than 0.
struct RunCase {
    std::string label;
    std::string script;
    nlohmann::json machine;
    std::optional<std::string> expected;
    bool stops = false;
};

struct ScriptBuilder {
    std::string name;
    std::vector<std::string> source_names;
    std::string checked;
    std::function<std::vector<ScriptCase>()> cases;
    std::function<std::vector<RunCase>()> runs;  // none: parsed only
};

const std::vector<ScriptBuilder>& script_builders();

// The marker that stands for the outside text number `index` in a baseline.
std::string outside_marker(std::size_t index);

}  // namespace orlix::testing
