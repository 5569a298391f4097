#pragma once
// The children the runner is waiting for, so that a closing client can end
// them at once instead of waiting for their deadlines. A runner registers a
// child's kill while it waits and removes it before it reaps the child, so a
// kill never reaches a process id that has been handed on.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace orlix::platform {

class RunningChildren {
public:
    using Ticket = std::uint64_t;

    // None when the client is closing: the caller kills the child itself and
    // answers the closing text.
    std::optional<Ticket> add(std::function<void()> kill);
    void remove(Ticket ticket);
    bool closing() const;
    // Marks the client closing and runs every registered kill.
    void end_all();

private:
    mutable std::mutex mutex_;
    bool closing_ = false;
    Ticket next_ = 1;
    std::map<Ticket, std::function<void()>> kills_;
};

RunningChildren& running_children();

}  // namespace orlix::platform
