#pragma once
// close_app: force-ends an application the scans listed, by its image name
// and, failing that, by its process id, never the client itself and never a
// process that now runs another program under a reused id.

#include <cstdint>
#include <string>

#include "core/result.h"
#include "platform/platform.h"

namespace orlix {

// "Closed {name}", or the error "Refusing to close self", "Could not close
// {name} (no PID found)", "Process {name} not found" or "Failed to close
// {name}", with the name as sent.
//
// In order: the client's own pid and own image name (in any letter case) are
// refused before anything runs; "taskkill /F /IM name" ends every process of
// the image (not tried for a text that taskkill would read as a wildcard, a
// switch or a path); then, with a pid, only a process that still runs under
// that pid with that image name is ended, by "taskkill /F /PID" and then by
// the platform's forced termination.
Result<std::string> close_app_process(platform::Platform& platform, const std::string& name, std::uint32_t pid);

}  // namespace orlix
