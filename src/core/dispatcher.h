#pragma once
// The one handler of every application command: selects the row by the byte
// length of the name, then by its bytes, reads the arguments and runs the body
// on the thread its class names.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "command.h"

namespace orlix {

inline constexpr std::size_t kShortestCommandName = 9;
inline constexpr std::size_t kLongestCommandName = 35;

class Dispatcher {
public:
    Dispatcher(std::vector<CommandRow> rows, Executors& executors);

    // True when the name is a command (the reply has been or will be sent);
    // false when it is not (the caller answers "Command {} not found").
    bool invoke_dispatch(CommandRequest request);

    const CommandRow* find(std::string_view name) const;
    const std::vector<CommandRow>& rows() const { return rows_; }

private:
    void run_task(CommandRequest request, const CommandRow& row);
    void run_task_with_pool(CommandRequest request, const CommandRow& row);
    // Runs a job, turning an escaping exception into the run time's panic text.
    Outcome run_guarded(const Job& job, std::uint64_t task_id);

    std::vector<CommandRow> rows_;
    // Indices of rows_ by name length; a lookup touches one bucket only.
    std::array<std::vector<std::size_t>, kLongestCommandName + 1> by_length_;
    Executors& executors_;
    std::atomic<std::uint64_t> next_task_id_{1};
};

std::string command_not_found(std::string_view name);
std::string calling_window_missing();

}  // namespace orlix
