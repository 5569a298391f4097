#pragma once
// compute_whitelist_hashes: the SHA-256 of the executables behind the
// whitelist's essential names, the source of its "hashes_windows" member.

#include <map>
#include <string>

#include "platform/platform.h"
#include "system_roots.h"

namespace orlix {

// Lower-cased essential name to digest: first from <SystemRoot>\system32 and
// then \syswow64, then from the first running process of that name whose
// executable can be read. Verifies and changes nothing.
std::map<std::string, std::string> hash_whitelisted_executables(platform::Platform& platform,
                                                                const SystemRoots& roots);

// The same on this process's platform and roots.
std::map<std::string, std::string> hash_whitelisted_executables();

}  // namespace orlix
