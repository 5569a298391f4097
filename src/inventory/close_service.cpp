/*
 * Stops a Windows service by running a generated PowerShell script and reading the one line it
 * prints. close_service first refuses a name with a path or wildcard character, then runs the
 * script from stop_service_script and drops PowerShell's warning lines. It maps the first
 * remaining line to a result: "stopped" succeeds, while "running" and "failed<TAB>message" become
 * errors. Any other line falls back to the platform's account of the failed run.
 */
#include "close_service.h"

#include "platform/powershell_warnings.h"
#include "powershell_quoting.h"
#include "text/text.h"

namespace orlix {
namespace {

// The script's marker for a Stop-Service error; the text after the TAB is the cause that ends up
// in the error.
constexpr std::string_view kFailedPrefix = "failed\t";

}  // namespace

std::string stop_service_script(std::string_view name) {
    // Most services refuse a standard user: whether the stop took is told,
    // not assumed.
    return "$name = " + ps_single_quoted(text::to_lower(name)) +
           "\n"
           "Stop-Service -Name $name -Force -ErrorAction SilentlyContinue -ErrorVariable stopErrors\n"
           "if ($stopErrors) { \"failed`t\" + ($stopErrors[0].Exception.Message -replace '\\s+', ' ') }\n"
           "elseif (Get-Service -Name $name -ErrorAction SilentlyContinue | Where-Object { $_.Status -ne 'Stopped' }) "
           "{ 'running' }\n"
           "else { 'stopped' }";
}

bool valid_service_name(std::string_view name) {
    const std::string lower = text::to_lower(name);
    // A name such as "a..b" or "svc*" is refused here, so close_service returns "Invalid service
    // name" before PowerShell runs.
    return lower.find_first_of("\\/*?[") == std::string::npos && lower.find("..") == std::string::npos;
}

Result<std::string> close_service(platform::Platform& platform, const std::string& name) {
    if (!valid_service_name(name)) return Error{"Invalid service name"};
    const auto run = platform::run_powershell(platform, stop_service_script(name));
    if (!run) return Error{run.error()};
    // Stop-Service warns while a stop takes its time.
    const std::string output = platform::without_warning_lines(run->standard_output);
    const auto lines = text::split_lines(output);
    // Empty output reads as an empty answer, which matches none of the three replies and so ends
    // in the run's failure text.
    const std::string_view answer = lines.empty() ? std::string_view() : lines.front();
    if (text::trim(answer) == "stopped") return "Stopped service " + name;
    const std::string failed = "Failed to stop service " + name + ": ";
    if (text::trim(answer) == "running") return Error{failed + "it is still running"};
    if (answer.starts_with(kFailedPrefix))
        return Error{failed + std::string(text::trim(answer.substr(kFailedPrefix.size())))};
    // The script did not get to its answer.
    return Error{failed + platform::failed_run_text(platform::Tool::PowerShell, *run)};
}

}  // namespace orlix
