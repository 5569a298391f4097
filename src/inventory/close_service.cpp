#include "close_service.h"

#include "powershell_quoting.h"
#include "text/text.h"

namespace orlix {

std::string stop_service_script(std::string_view name) {
    return "Stop-Service -Name " + ps_single_quoted(text::to_lower(name)) + " -Force -ErrorAction SilentlyContinue";
}

bool valid_service_name(std::string_view name) {
    const std::string lower = text::to_lower(name);
    return lower.find_first_of("\\/*?[") == std::string::npos && lower.find("..") == std::string::npos;
}

Result<std::string> close_service(platform::Platform& platform, const std::string& name) {
    if (!valid_service_name(name)) return Error{"Invalid service name"};
    const auto run = platform::run_powershell(platform, stop_service_script(name));
    if (!run) return Error{run.error()};
    return "Stopped service " + name;
}

}  // namespace orlix
