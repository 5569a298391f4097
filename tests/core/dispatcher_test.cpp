/*
 * Tests the dispatcher both through the application's full command table and through a small table
 * of its own. Every call goes through call(), which sends a request whose reply fulfils a promise,
 * so each test reads the answer from a future whether the command ran inline or on another thread.
 * ThreadExecutors gives every run_task and run_blocking job a fresh thread and joins them all when
 * the fixture is destroyed. The first group checks name matching, argument errors and the window
 * check. The second checks that a throwing job becomes an error answer, and that a UI command is
 * not held up by a blocked task.
 */
#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/command_table.h"

namespace orlix {
namespace {

using json = ResultJson;

// Runs every piece of work on its own thread, like the real pools would.
class ThreadExecutors : public Executors {
public:
    // A task may still be starting its blocking work when the test ends: the
    // reply can come from the new thread before the task's spawn returns. So
    // each thread is taken under the lock, until none is left.
    ~ThreadExecutors() override {
        // Each thread is joined outside the lock because a job being joined may call spawn, which
        // takes the same mutex, so joining under it could never finish. The list is reread after
        // every join because such a job may have added a thread meanwhile.
        for (;;) {
            std::thread next;
            {
                std::lock_guard lock(mutex_);
                if (threads_.empty()) return;
                next = std::move(threads_.back());
                threads_.pop_back();
            }
            next.join();
        }
    }
    void run_task(std::function<void()> work) override { spawn(std::move(work)); }
    void run_blocking(std::function<void()> work) override { spawn(std::move(work)); }

private:
    void spawn(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(work));
    }
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// Result of one call: whether the dispatcher knew the name, and the future that the reply fulfils.
struct Call {
    bool recognised;
    std::future<Outcome> answer;
};

// The promise sits in a shared_ptr because the reply is a std::function, which needs a copyable
// callable, and a std::promise can only be moved. The window defaults to "main"; passing an empty
// window is how the window check is exercised.
Call call(Dispatcher& dispatcher, std::string name, json args = json::object(), std::string window = "main") {
    auto promise = std::make_shared<std::promise<Outcome>>();
    CommandRequest request;
    request.name = std::move(name);
    request.args = std::move(args);
    request.caller = Caller{"main", std::move(window)};
    request.reply = [promise](Outcome outcome) { promise->set_value(std::move(outcome)); };
    auto future = promise->get_future();
    // Recognition is returned apart from the answer; for unknown names the tests read only this
    // flag.
    bool recognised = dispatcher.invoke_dispatch(std::move(request));
    return {recognised, std::move(future)};
}

class CommandTableTest : public testing::Test {
protected:
    ThreadExecutors executors;
    CommandEnv env;
    // Members are built in declaration order, so executors and env exist before this initializer
    // uses them.
    Dispatcher dispatcher{build_command_table(env), executors};
};

TEST_F(CommandTableTest, UnknownAndWrongCaseNamesAreNotRecognised) {
    // Lookup is exact: a changed letter case, an overlong name and the empty string all miss.
    for (const char* name : {"nope", "Record_violation", "record_violatioN", "abcdefghijklmnopqrstuvwxyz", ""}) {
        auto c = call(dispatcher, name);
        EXPECT_FALSE(c.recognised) << name;
    }
    EXPECT_EQ(command_not_found("nope"), "Command nope not found");
}

TEST_F(CommandTableTest, PermissionCommandsAnswerGrantedWhateverTheArguments) {
    for (const char* name : {"check_accessibility_permission", "check_screen_recording_permission",
                             "request_accessibility_permission", "request_screen_recording_permission"}) {
        // These commands ignore the extra "anything" argument and still answer "granted".
        auto c = call(dispatcher, name, json{{"anything", 12.5}});
        ASSERT_TRUE(c.recognised);
        // A UI command has answered before the dispatcher returns.
        ASSERT_EQ(c.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        auto outcome = c.answer.get();
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(*outcome, json("granted"));
    }
}

TEST_F(CommandTableTest, ArgumentErrorsComeBeforeTheBody) {
    // A pid of -1 fails argument reading, so the answer is an error and the close body never runs.
    // Errors take the form "invalid args `key` for command `name`: reason".
    auto c = call(dispatcher, "close_app", json{{"name", "x.exe"}, {"pid", -1}});
    auto outcome = c.answer.get();
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().starts_with("invalid args `pid` for command `close_app`")) << outcome.error();

    auto missing = call(dispatcher, "record_violation", json{{"message", "m"}}).answer.get();
    EXPECT_EQ(missing.error(),
              "invalid args `kind` for command `record_violation`: command record_violation missing required key kind");

    // A fractional lastCheckAt is rejected, and the error names that key.
    auto fraction = call(dispatcher, "update_overlay", json{{"strikes", 1}, {"maxStrikes", 5}, {"lastCheckAt", 1.5}});
    EXPECT_TRUE(fraction.answer.get().error().starts_with("invalid args `lastCheckAt` for command `update_overlay`"));
}

TEST_F(CommandTableTest, CallingWindowCommandsNeedTheirWindow) {
    // With an empty window name there is no calling window, so the command answers
    // calling_window_missing() instead of running.
    auto outcome = call(dispatcher, "enter_kiosk_mode", json::object(), "").answer.get();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), calling_window_missing());
}

// A table of its own for the run-time rules.
class DispatchRulesTest : public testing::Test {
protected:
    ThreadExecutors executors;
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;

    // Each row's handler ignores its arguments and caller and hands back the fixed job. The rows
    // use different ThreadClass values, so the pool, Task and Ui paths are all exercised.
    std::vector<CommandRow> rows() {
        auto job = [](Job j) { return [j](const ArgReader&, const Caller&) -> Result<Job> { return j; }; };
        return {
            {"panicking_check", ThreadClass::TaskPool, false,
             job([]() -> Outcome { throw std::runtime_error("probe \"failed\""); })},
            {"steady_check_ok", ThreadClass::TaskPool, false, job([]() -> Outcome { return json(true); })},
            {"slow_task_cmd", ThreadClass::Task, false, job([this]() -> Outcome {
                 // The job blocks until the test sets released, which keeps a Task busy for as
                 // long as the test needs.
                 std::unique_lock lock(mutex);
                 released_cv.wait(lock, [this] { return released; });
                 return json("slow");
             })},
            {"quick_ui_cmd", ThreadClass::Ui, false, job([]() -> Outcome { return json(1); })},
        };
    }
};

TEST_F(DispatchRulesTest, PanicAnswersTheRunTimeTextAndTheNextCallWorks) {
    Dispatcher dispatcher(rows(), executors);
    auto failed = call(dispatcher, "panicking_check").answer.get();
    ASSERT_FALSE(failed.ok());
    // The text between "task " and " panicked" is not checked. The thrown message is quoted, with
    // its inner quotes escaped.
    EXPECT_TRUE(failed.error().starts_with("task ")) << failed.error();
    EXPECT_TRUE(failed.error().ends_with(" panicked with message \"probe \\\"failed\\\"\"")) << failed.error();
    // A job that threw leaves the dispatcher usable for the next call.
    auto again = call(dispatcher, "steady_check_ok").answer.get();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, json(true));
}

TEST_F(DispatchRulesTest, UiCommandIsAnsweredWhileATaskStillRuns) {
    Dispatcher dispatcher(rows(), executors);
    auto slow = call(dispatcher, "slow_task_cmd");
    auto quick = call(dispatcher, "quick_ui_cmd");
    // The Ui command answers at once even though slow_task_cmd is still blocked on released.
    ASSERT_EQ(quick.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(*quick.answer.get(), json(1));
    // Timing out after 50 ms shows that the slow reply was not sent before the release.
    EXPECT_EQ(slow.answer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    {
        // released is set under the mutex so the waiter cannot test its predicate between this
        // store and notify_all and then miss the wakeup.
        std::lock_guard lock(mutex);
        released = true;
    }
    released_cv.notify_all();
    EXPECT_EQ(*slow.answer.get(), json("slow"));
}

}  // namespace
}  // namespace orlix
