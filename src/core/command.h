#pragma once
// What a command is to the dispatcher: a request from a page, the row of the
// command table that serves it, and the executors its thread class runs on.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "arg_reader.h"
#include "result.h"

namespace orlix {

enum class ThreadClass {
    Ui,        // runs inside the dispatcher call on the UI thread
    Task,      // a task on the async pool
    TaskPool,  // a task whose blocking work goes to the blocking pool
};

// The web view that sent a command, and the window that holds it.
struct Caller {
    std::string webview_label;
    std::string window_label;  // empty when the window cannot be obtained
};

// Results keep their members in the order the body wrote them: records such
// as a violation or an application entry have a fixed member order.
using ResultJson = nlohmann::ordered_json;
using Outcome = Result<ResultJson>;
using ReplyFn = std::function<void(Outcome)>;

struct CommandRequest {
    std::string name;
    nlohmann::json args = nlohmann::json::object();
    bool bytes_payload = false;  // the IPC call carried raw bytes, not a JSON object
    Caller caller;
    ReplyFn reply;  // called exactly once
};

// The body of a command with its arguments already read.
using Job = std::function<Outcome()>;
// Reads a row's arguments (in table order) and binds them into its job.
using Binder = std::function<Result<Job>(const ArgReader&, const Caller&)>;

struct CommandRow {
    std::string_view name;
    ThreadClass thread_class;
    bool uses_calling_window;
    Binder bind;
};

// Where the two asynchronous classes run. The dispatcher never waits on them.
class Executors {
public:
    virtual ~Executors() = default;
    virtual void run_task(std::function<void()> work) = 0;
    virtual void run_blocking(std::function<void()> work) = 0;
};

}  // namespace orlix
