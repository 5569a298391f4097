/*
 * Tests run_hidden_child on POSIX using the helper program at ORLIX_RUNNER_TEST_CHILD, picking its
 * behaviour with a first argument such as exit, flood, hang, args or fds. The tests check exit
 * codes, captured output, start errors, deadline kills and that no process or thread outlives a
 * run. Helpers read /proc to tell whether a process has ended, to count this process's threads and
 * to list its inheritable descriptors. Hang runs report the child and grandchild pids through a
 * temp file named after this process's pid, which the test removes before and after.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/child_runner.h"

namespace orlix::platform {
namespace {

using namespace std::chrono_literals;

const std::string kChild = ORLIX_RUNNER_TEST_CHILD;

// A process that is gone or only waits to be reaped by someone else.
bool process_has_ended(int pid) {
    // A missing stat file means no such pid, which counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string content;
    std::getline(stat, content);
    // The name in parentheses may hold spaces or ')', so the last ')' is used; the state letter
    // sits two characters later. For "12 (a b) Z 1" the close is at 7 and content[9] is 'Z'.
    const auto close = content.rfind(')');
    // A line too short to hold the state counts as still running.
    return close != std::string::npos && content.size() > close + 2 && content[close + 2] == 'Z';
}

std::size_t thread_count() {
    std::size_t count = 0;
    // One entry per thread of this process.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// This process's descriptors above standard error that a program it starts
// would inherit: those not marked close-on-exec.
std::string inheritable_descriptors() {
    std::string listed;
    // Only 3 through 1023 are checked; F_GETFD returns -1 on a closed descriptor, which is
    // skipped.
    for (int fd = 3; fd < 1024; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) listed += std::to_string(fd) + "\n";
    }
    return listed;
}

class ExitCodes : public ::testing::TestWithParam<int> {};

TEST_P(ExitCodes, AreReportedAsTheChildSetThem) {
    // The code passed as text must come back unchanged in exit_code.
    const auto run = run_hidden_child(kChild, {"exit", std::to_string(GetParam())}, 10s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, ExitCodes, ::testing::Values(0, 1, 42, 128, 255));

TEST(ChildRunner, ReadsMegabytesFromBothPipesWithoutDeadlock) {
    // 4 MiB on each stream; a runner that drained one pipe before the other would stall once the
    // unread pipe's buffer filled.
    constexpr std::size_t kBytes = 4 * 1024 * 1024;
    const auto run = run_hidden_child(kChild, {"flood", std::to_string(kBytes)}, 20s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_TRUE(run->exited_with(0));
    EXPECT_EQ(run->standard_output.size(), kBytes);
    EXPECT_EQ(run->standard_error.size(), kBytes);
    // Every byte must be 'o' on standard output and 'e' on standard error.
    EXPECT_EQ(run->standard_output.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(run->standard_error.find_first_not_of('e'), std::string::npos);
}

TEST(ChildRunner, AProgramThatCannotStartGivesTheSystemsText) {
    const auto missing = run_hidden_child("/nonexistent/powershell", {"-NoProfile"}, 10s);
    ASSERT_FALSE(missing.ok());
    // The error is the system's message alone, with no path or prefix.
    EXPECT_EQ(missing.error(), "No such file or directory");

    const auto not_executable = run_hidden_child(ORLIX_SIM_COMMITTED_MACHINE, {}, 10s);
    ASSERT_FALSE(not_executable.ok());
    EXPECT_EQ(not_executable.error(), "Permission denied");
    // Start failures are not taken for deadline kills.
    EXPECT_FALSE(was_killed_at_deadline(missing.error()));
    EXPECT_FALSE(was_killed_at_deadline(not_executable.error()));
}

TEST(ChildRunner, KillsAChildAndItsChildrenAtTheDeadline) {
    const auto pid_file = std::filesystem::temp_directory_path() / ("orlix-hang-" + std::to_string(::getpid()));
    std::filesystem::remove(pid_file);
    // Counted first so the run must leave no extra thread behind.
    const std::size_t threads_before = thread_count();

    const auto started = std::chrono::steady_clock::now();
    const auto run = run_hidden_child(kChild, {"hang", pid_file.string()}, 500ms);
    // Elapsed time includes the kill and cleanup; it must fall between 500 ms and 5 s.
    const auto elapsed = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.error().find("did not finish within 500 ms"), std::string::npos) << run.error();
    EXPECT_TRUE(was_killed_at_deadline(run.error()));
    EXPECT_GE(elapsed, 500ms);
    EXPECT_LT(elapsed, 5s);
    EXPECT_EQ(thread_count(), threads_before);

    int child = 0;
    int grandchild = 0;
    // The hang child writes its own pid, then its child's pid.
    std::ifstream(pid_file) >> child >> grandchild;
    std::filesystem::remove(pid_file);
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    // The runner's own child is gone or only waiting to be reaped by the time the run returns.
    EXPECT_TRUE(process_has_ended(child));
    // The grandchild was killed with the group; whoever inherited it reaps it.
    for (int i = 0; i < 100 && !process_has_ended(grandchild); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(process_has_ended(grandchild));
}

TEST(ChildRunner, TheDeadlineTextIsToldFromOtherFailuresWhateverThePath) {
    // Any path and duration, even an empty path and 1 ms, must give text that is recognised.
    EXPECT_TRUE(was_killed_at_deadline(deadline_passed_text("C:\\Windows\\powershell.exe", 25000ms)));
    EXPECT_TRUE(was_killed_at_deadline(deadline_passed_text("", 1ms)));
    EXPECT_FALSE(was_killed_at_deadline("The system cannot find the file specified."));
    // A fragment of the text alone is not recognised, and neither is empty text.
    EXPECT_FALSE(was_killed_at_deadline(" ms and was killed"));
    EXPECT_FALSE(was_killed_at_deadline(""));
}

// Reads "child grandchild" from the hang child's pid file once it is there.
std::pair<int, int> wait_for_pids(const std::filesystem::path& pid_file) {
    int child = 0;
    int grandchild = 0;
    // Up to 1000 tries of 10 ms; both values are reset each pass so a half-written file leaves no
    // stale pid, and zeros come back if the file never fills.
    for (int i = 0; i < 1000 && grandchild <= 0; ++i) {
        child = grandchild = 0;
        std::ifstream(pid_file) >> child >> grandchild;
        if (grandchild <= 0) std::this_thread::sleep_for(10ms);
    }
    return {child, grandchild};
}

TEST(ChildRunner, AChildDoesNotOutliveTheClientThatStartedIt) {
    const auto pid_file = std::filesystem::temp_directory_path() / ("orlix-orphan-" + std::to_string(::getpid()));
    std::filesystem::remove(pid_file);

    // A stand-in for the client: it runs a child that hangs, and dies first.
    const pid_t client = ::fork();
    // A negative result means the fork failed.
    ASSERT_GE(client, 0);
    // In the forked client: the 600 s deadline means only the client's death can end the run, and
    // _exit keeps it from returning into the test.
    if (client == 0) {
        (void)run_hidden_child(kChild, {"hang", pid_file.string()}, 600s);
        ::_exit(0);
    }
    // Waits until the hang child has started and written its pids before the client is killed.
    const auto [child, grandchild] = wait_for_pids(pid_file);
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);

    ASSERT_GT(child, 0);
    // Allows up to 5 s for the runner's child to end after the client is killed.
    for (int i = 0; i < 500 && !process_has_ended(child); ++i) std::this_thread::sleep_for(10ms);
    const bool ended = process_has_ended(child);
    // The hang child's own child is not the runner's to end: clean it up.
    ::kill(child, SIGKILL);
    // Killed only if its pid was read.
    if (grandchild > 0) ::kill(grandchild, SIGKILL);
    std::filesystem::remove(pid_file);
    EXPECT_TRUE(ended) << "the child ran on after the client died";
}

// What a closing client does to a run that waits on a hung child, and to a
// run that starts after it. Closing cannot be undone, so it runs in a process
// of its own; the exit status says which step went wrong.
int close_while_a_child_hangs(const std::filesystem::path& pid_file) {
    Result<ChildExit> hung = Error{"not run"};
    // On its own thread because the run blocks until it is ended.
    std::thread run([&] { hung = run_hidden_child(kChild, {"hang", pid_file.string()}, 600s); });
    const auto [child, grandchild] = wait_for_pids(pid_file);
    // Each failing step returns its own code from 2 to 5, and 0 means every step passed.
    if (grandchild <= 0) return 2;
    // Ends the children of runs in progress; the run then returns "the client is closing".
    end_running_children();
    run.join();
    if (hung.ok() || hung.error() != "the client is closing") return 3;
    for (int i = 0; i < 500 && !(process_has_ended(child) && process_has_ended(grandchild)); ++i)
        std::this_thread::sleep_for(10ms);
    if (!process_has_ended(child) || !process_has_ended(grandchild)) return 4;
    // After closing, a new run fails with the same text instead of starting.
    const auto later = run_hidden_child(kChild, {"exit", "0"}, 10s);
    if (later.ok() || later.error() != "the client is closing") return 5;
    return 0;
}

TEST(ChildRunnerDeathTest, ClosingEndsTheChildrenOfRunningRunsAndStartsNoMore) {
    const auto pid_file = std::filesystem::temp_directory_path() / ("orlix-closing-" + std::to_string(::getpid()));
    std::filesystem::remove(pid_file);
    // EXPECT_EXIT runs the statement in a child process; _exit passes the step code as the exit
    // status without running that process's exit handlers.
    EXPECT_EXIT(::_exit(close_while_a_child_hangs(pid_file)), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove(pid_file);
}

TEST(ChildRunner, DecodesInvalidUtf8WithReplacementCharacters) {
    const auto run = run_hidden_child(kChild, {"invalid-utf8"}, 10s);
    ASSERT_TRUE(run.ok()) << run.error();
    // Each invalid byte sequence becomes U+FFFD while the valid four-byte character is kept, the
    // same on both streams.
    const std::string expected = "ok \uFFFD mid \uFFFD( end \uFFFD tail \U0001F600\n";
    EXPECT_EQ(run->standard_output, expected);
    EXPECT_EQ(run->standard_error, expected);
}

TEST(ChildRunner, GivesAnEmptyStandardInputAndArgumentsVerbatim) {
    const auto input = run_hidden_child(kChild, {"stdin"}, 10s);
    ASSERT_TRUE(input.ok()) << input.error();
    // The stdin mode must print 0, because the runner gives the child an empty standard input.
    EXPECT_EQ(input->standard_output, "0\n");

    const std::string script = "Write-Output \"a b\"\n'quoted' \\\"x\\\"";
    // The empty argument and the one with a space each arrive as one argument, and quotes,
    // backslashes and the newline pass through unchanged; one argument per line, so the empty one
    // gives a blank line.
    const auto echoed = run_hidden_child(kChild, {"args", script, "", "two words"}, 10s);
    ASSERT_TRUE(echoed.ok()) << echoed.error();
    EXPECT_EQ(echoed->standard_output, script + "\n\ntwo words\n");
}

TEST(ChildRunner, AChildInheritsNoDescriptorOfItsOwnStart) {
    // Whatever this process would hand on anyway is not the runner's doing.
    const std::string expected = inheritable_descriptors();
    const auto run = run_hidden_child(kChild, {"fds"}, 10s);
    ASSERT_TRUE(run.ok()) << run.error();
    ASSERT_TRUE(run->exited_with(0)) << run->standard_error;
    // The child's list must match exactly: the run added no inheritable descriptor.
    EXPECT_EQ(run->standard_output, expected);
}

}  // namespace
}  // namespace orlix::platform
