#include "close_app.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "service_rows.h"
#include "text/text.h"

namespace orlix {
namespace {

// The client's own image name, lower-cased; none when its path is unknown.
std::optional<std::string> own_image_name(platform::ProcessTable& processes) {
    const auto path = processes.own_executable_path();
    if (!path) return std::nullopt;
    std::string name = text::to_lower(windows_file_name(*path));
    if (name.empty()) return std::nullopt;
    return name;
}

// Windows matches image names without regard to case; a name that only
// lower-cases or only upper-cases to the client's own is refused as well.
bool names_the_client(const std::string& name, const std::optional<std::string>& own) {
    if (!own) return false;
    return text::to_lower(name) == *own || text::to_upper(name) == text::to_upper(*own);
}

// A text taskkill takes as one image name: not empty, no wildcard, no path
// or other character a file name cannot hold, and not something its parser
// could read as a switch.
bool plain_image_name(std::string_view name) {
    if (name.empty() || name.front() == '-' || name.front() == '/') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    });
}

bool taskkill_succeeded(platform::Platform& platform, const std::vector<std::string>& arguments) {
    const auto run = platform::run_tool(platform, platform::Tool::Taskkill, arguments, platform::kBlockingPoolDeadline);
    return run.ok() && run->exited_with(0);
}

bool runs_as(std::string_view image_name, const std::string& wanted_key) {
    return text::executable_match_key(image_name) == wanted_key;
}

}  // namespace

Result<std::string> close_app_process(platform::Platform& platform, const std::string& name, std::uint32_t pid) {
    auto& processes = platform.processes();
    if (pid == processes.own_pid() || names_the_client(name, own_image_name(processes)))
        return Error{"Refusing to close self"};

    const std::string closed = "Closed " + name;
    if (plain_image_name(name) && taskkill_succeeded(platform, {"/F", "/IM", name})) return closed;
    if (pid == 0) return Error{"Could not close " + name + " (no PID found)"};

    // The pid may be stale: only the program the caller named is ended under it.
    const std::string wanted_key = text::executable_match_key(name);
    const auto listed = processes.snapshot();
    const bool still_there = std::any_of(listed.begin(), listed.end(), [&](const platform::ProcessInfo& process) {
        return process.pid == pid && runs_as(process.name, wanted_key);
    });
    if (!still_there) return Error{"Process " + name + " not found"};
    if (taskkill_succeeded(platform, {"/F", "/PID", std::to_string(pid)})) return closed;

    switch (processes.terminate_if_named(pid, [&](std::string_view image) { return runs_as(image, wanted_key); })) {
    case platform::Termination::Ended: return closed;
    case platform::Termination::NotThatProcess: return Error{"Process " + name + " not found"};
    case platform::Termination::Failed: break;
    }
    return Error{"Failed to close " + name};
}

}  // namespace orlix
