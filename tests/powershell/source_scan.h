#pragma once
// What the client's sources say about the PowerShell scripts they can send:
// the script constants and builders they define, and the script argument of
// every run_powershell call. The check holds these against its table, so
// that a new script cannot be added without a case.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace orlix::testing {

// Names "k...Script" given a value, and functions "..._script" returning a
// std::string, anywhere under `sources`.
std::set<std::string> script_names_in_sources(const std::filesystem::path& sources);

struct PowerShellCall {
    std::string file;      // relative to `sources`
    std::string argument;  // the script argument as written
};

// Every run_powershell call under `sources`, outside the platform layer that
// defines it, and every call of the scans' run_scan_script, which forwards
// its script to run_powershell.
std::vector<PowerShellCall> powershell_calls_in_sources(const std::filesystem::path& sources);

// The identifiers of a piece of C++.
std::set<std::string> identifiers_in(const std::string& code);

}  // namespace orlix::testing
