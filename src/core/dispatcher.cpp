/*
 * Routes each page request to its command row and runs the row's body where its thread class says.
 * The constructor buckets row indices by name length, find compares names within one bucket only,
 * and invoke_dispatch binds the arguments, then either replies inline on the UI thread or posts
 * the work to the executors. For a known name, each path calls reply once, with the body's
 * outcome, the binding error or a panic text from run_guarded. Every dispatched request takes a
 * task number from one shared atomic counter.
 */
#include "dispatcher.h"

#include <cstring>
#include <exception>
#include <stdexcept>

namespace orlix {

// Example: for "open_window" the text is "Command open_window not found".
std::string command_not_found(std::string_view name) {
    std::string text = "Command ";
    text.append(name).append(" not found");
    return text;
}

std::string calling_window_missing() { return "the window of the calling web view was not found"; }

Dispatcher::Dispatcher(std::vector<CommandRow> rows, Executors& executors)
    : rows_(std::move(rows)), executors_(executors) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto length = rows_[i].name.size();
        // A name longer than 35 bytes would index past by_length_, and one shorter than 9 would
        // sit in a bucket find never reads, so such a row is refused by throwing.
        if (length < kShortestCommandName || length > kLongestCommandName)
            throw std::logic_error("command name length out of range: " + std::string(rows_[i].name));
        // Rows of equal length share a bucket in table order, so if two rows have the same name,
        // find returns the earlier one.
        by_length_[length].push_back(i);
    }
}

const CommandRow* Dispatcher::find(std::string_view name) const {
    // Rejecting out-of-range lengths first keeps by_length_[name.size()] within its 36 buckets; a
    // 40-byte name returns nullptr without any compare.
    if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) return nullptr;
    for (std::size_t index : by_length_[name.size()]) {
        // Every row in this bucket has exactly name.size() bytes, so memcmp over that length is a
        // full equality test.
        if (std::memcmp(rows_[index].name.data(), name.data(), name.size()) == 0) return &rows_[index];
    }
    return nullptr;
}

namespace {

// Reads the arguments and binds the job; an argument error or a missing
// calling window is answered here and the body does not run.
Result<Job> bind_request(const CommandRequest& request, const CommandRow& row) {
    // Checked before any argument is read, so a command that needs the window fails with
    // calling_window_missing even when its arguments are also wrong.
    if (row.uses_calling_window && request.caller.window_label.empty()) return Error{calling_window_missing()};
    ArgReader reader(row.name, request.args, request.bytes_payload);
    // An argument error from the binder is returned as it is and becomes the reply text.
    return row.bind(reader, request.caller);
}

}  // namespace

bool Dispatcher::invoke_dispatch(CommandRequest request) {
    const CommandRow* row = find(request.name);
    if (!row) return false;
    switch (row->thread_class) {
    case ThreadClass::Ui: {
        auto job = bind_request(request, *row);
        if (!job) {
            // The body does not run; the reply carries the argument or window error text.
            request.reply(Error{job.error()});
        } else {
            // Runs inside this call, so the reply is sent before invoke_dispatch returns; a UI
            // command also uses up a task number.
            request.reply(run_guarded(*job, next_task_id_++));
        }
        break;
    }
    case ThreadClass::Task: run_task(std::move(request), *row); break;
    case ThreadClass::TaskPool: run_task_with_pool(std::move(request), *row); break;
    }
    return true;
}

Outcome Dispatcher::run_guarded(const Job& job, std::uint64_t task_id) {
    try {
        return job();
    } catch (const std::exception& failure) {
        // Example: a job that throws std::runtime_error("boom") as task 7 yields "task 7 panicked
        // with message \"boom\""; the message is dumped as a JSON string, and invalid UTF-8 is
        // replaced instead of throwing.
        return Error{"task " + std::to_string(task_id) + " panicked with message " +
                     nlohmann::json(std::string(failure.what())).dump(-1, ' ', false,
                                                                        nlohmann::json::error_handler_t::replace)};
    } catch (...) {
        // Anything not derived from std::exception carries no message, so only the task number is
        // reported.
        return Error{"task " + std::to_string(task_id) + " panicked"};
    }
}

void Dispatcher::run_task(CommandRequest request, const CommandRow& row) {
    // The number is taken on the dispatching thread before the work is queued, so numbers follow
    // dispatch order even when tasks start out of order.
    const auto task_id = next_task_id_++;
    // The request moves into the closure, while the row and the executors are held by reference,
    // so the dispatcher must outlive the queued work.
    executors_.run_task([this, request = std::move(request), &row, task_id]() mutable {
        // Binding happens on the async pool, so reading the arguments does not hold up the caller.
        auto job = bind_request(request, row);
        if (!job) return request.reply(Error{job.error()});
        request.reply(run_guarded(*job, task_id));
    });
}

void Dispatcher::run_task_with_pool(CommandRequest request, const CommandRow& row) {
    const auto task_id = next_task_id_++;
    executors_.run_task([this, request = std::move(request), &row, task_id]() mutable {
        auto job = bind_request(request, row);
        if (!job) return request.reply(Error{job.error()});
        // The task hands its work on and returns, so no worker waits on it.
        executors_.run_blocking([this, job = std::move(*job), reply = std::move(request.reply), task_id] {
            reply(run_guarded(job, task_id));
        });
    });
}

}  // namespace orlix
