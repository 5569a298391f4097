/*
 * Shared parts of the child runner: the deadline error text and the test that recognises it, the
 * closing text, and a registry of kill callbacks. A run registers its child's kill with add and
 * removes it before reaping. end_all marks the registry closing and calls every kill still
 * registered, and add refuses any run after that.
 */
#include "child_runner.h"
#include "running_children.h"

namespace orlix::platform {
namespace {

constexpr std::string_view kDidNotFinish = " did not finish within ";
constexpr std::string_view kWasKilled = " ms and was killed";

}  // namespace

std::string deadline_passed_text(const std::string& program_path, std::chrono::milliseconds deadline) {
    return program_path + std::string(kDidNotFinish) + std::to_string(deadline.count()) + std::string(kWasKilled);
}

// Recognises what deadline_passed_text builds. For example, "tool did not finish within 10000 ms
// and was killed" ends with kWasKilled and contains kDidNotFinish.
bool was_killed_at_deadline(std::string_view error_text) {
    return error_text.size() >= kWasKilled.size() &&
           error_text.substr(error_text.size() - kWasKilled.size()) == kWasKilled &&
           error_text.find(kDidNotFinish) != std::string_view::npos;
}

std::string client_closing_text() { return "the client is closing"; }

std::optional<RunningChildren::Ticket> RunningChildren::add(std::function<void()> kill) {
    std::lock_guard lock(mutex_);
    // Refused once closing, so the caller kills and reaps its own child.
    if (closing_) return std::nullopt;
    const Ticket ticket = next_++;
    kills_.emplace(ticket, std::move(kill));
    return ticket;
}

void RunningChildren::remove(Ticket ticket) {
    std::lock_guard lock(mutex_);
    kills_.erase(ticket);
}

bool RunningChildren::closing() const {
    std::lock_guard lock(mutex_);
    return closing_;
}

void RunningChildren::end_all() {
    // Kills run under the lock: a runner cannot remove (and then reap) its
    // child in the middle.
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (const auto& [ticket, kill] : kills_) kill();
}

RunningChildren& running_children() {
    static RunningChildren children;
    return children;
}

void end_running_children() { running_children().end_all(); }

bool client_closing() { return running_children().closing(); }

}  // namespace orlix::platform
