#pragma once
// What the scans take from the embedded whitelist. Every call parses the
// embedded text anew; nothing of the parsed file is kept.

#include <map>
#include <set>
#include <string>

#include "core/result.h"
#include "whitelist_file.h"

namespace orlix {

// The embedded text read as a WhitelistFile.
Result<WhitelistFile> read_embedded_whitelist();

// Every name of "macos", "windows" and "linux" exactly as written. A whitelist
// that does not parse gives an empty set and a line on standard error.
std::set<std::string> load_essential_names();

// "background_blocklist_windows" with lower-cased keys and display names as
// written; empty when the whitelist does not parse.
std::map<std::string, std::string> load_background_blocklist();

// The map with lower-cased keys (and values too, when asked); a later member
// whose lower-cased key repeats an earlier one replaces it.
enum class FoldValues { AsWritten, LowerCased };
std::map<std::string, std::string> lowercase_map_fold(const std::map<std::string, std::string>& map, FoldValues values);

}  // namespace orlix
