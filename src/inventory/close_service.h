#pragma once
// close_service: stops a Windows service by name with Stop-Service.

#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"

namespace orlix {

// The Stop-Service script for a name: lower-cased and single-quoted, so that
// nothing in the name reaches PowerShell as code. It prints one line:
// "stopped", "running" when the service still runs afterwards, or "failed",
// a TAB and PowerShell's message when the stop failed (no such service, no
// right to stop it, ...).
std::string stop_service_script(std::string_view name);

// True for a name Stop-Service may be given: no "\", "/" or "..", and none of
// the wildcard characters "*", "?" and "[", with which one name could stop
// many services.
bool valid_service_name(std::string_view name);

// "Stopped service {name}" with the name as sent once the service is stopped;
// the error "Invalid service name" before anything runs, the text of a
// PowerShell that could not run, or "Failed to stop service {name}: " and the
// cause when the service was not stopped.
Result<std::string> close_service(platform::Platform& platform, const std::string& name);

}  // namespace orlix
