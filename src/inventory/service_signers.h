#pragma once
// Who signed the executables of the running services: one PowerShell run for
// every distinct path together.

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/platform.h"

namespace orlix {

struct Signer {
    bool valid = false;        // a valid Authenticode signature with a signer certificate
    std::string organisation;  // the O= value of the signer's subject; may be empty

    bool operator==(const Signer&) const = default;
};

// Path (exact text) to signer, with an entry for every path asked about.
using SignerMap = std::map<std::string, Signer>;

// Each asked path's signer from "path<TAB>valid<TAB>organisation" lines:
// valid only for "true" in any ASCII case; the organisation trimmed, empty
// for a line of two fields. A later line for a path replaces an earlier one;
// lines of fewer than two fields and lines about other paths are ignored; a
// path without a line is unsigned.
SignerMap read_signer_output(std::string_view output, const std::vector<std::string>& paths);

// Runs the signer script once for the distinct paths (not at all when there
// are none), killed at `deadline`. A script that cannot start, is killed or
// exits with a code other than 0 gives an error: read as an answer, it would
// make every service unsigned.
Result<SignerMap> query_authenticode_orgs(platform::Platform& platform, const std::vector<std::string>& paths,
                                          std::chrono::milliseconds deadline);

}  // namespace orlix
