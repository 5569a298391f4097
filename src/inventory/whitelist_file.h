#pragma once
// The record read from "whitelist.json". Every field may be absent or null;
// either reads as empty.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json_document.h"
#include "trust_config.h"

namespace orlix {

struct WhitelistFile {
    std::vector<std::string> macos;    // essential process names, as written
    std::vector<std::string> windows;  // essential executable names, with ".exe"
    std::vector<std::string> linux;
    std::vector<std::string> blocked_windows;  // never allowed, even when essential
    std::map<std::string, std::string> hashes_windows;                // executable name to SHA-256 hex
    std::map<std::string, std::string> background_blocklist_windows;  // executable name to display name
    std::vector<std::string> services_whitelist_windows;  // allowed without a valid signature
    std::vector<PublisherRule> trusted_publishers;

    bool operator==(const WhitelistFile&) const = default;
};

Result<WhitelistFile> read_whitelist_file(const JsonNode& node);
// One whitelist document; only white space may follow it.
Result<WhitelistFile> parse_whitelist_file(std::string_view text);

}  // namespace orlix
