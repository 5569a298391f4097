#include <gtest/gtest.h>
#include <signal.h>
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
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string content;
    std::getline(stat, content);
    const auto close = content.rfind(')');
    return close != std::string::npos && content.size() > close + 2 && content[close + 2] == 'Z';
}

std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

class ExitCodes : public ::testing::TestWithParam<int> {};

TEST_P(ExitCodes, AreReportedAsTheChildSetThem) {
    const auto run = run_hidden_child(kChild, {"exit", std::to_string(GetParam())}, 10s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, ExitCodes, ::testing::Values(0, 1, 42, 128, 255));

TEST(ChildRunner, ReadsMegabytesFromBothPipesWithoutDeadlock) {
    constexpr std::size_t kBytes = 4 * 1024 * 1024;
    const auto run = run_hidden_child(kChild, {"flood", std::to_string(kBytes)}, 20s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_TRUE(run->exited_with(0));
    EXPECT_EQ(run->standard_output.size(), kBytes);
    EXPECT_EQ(run->standard_error.size(), kBytes);
    EXPECT_EQ(run->standard_output.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(run->standard_error.find_first_not_of('e'), std::string::npos);
}

TEST(ChildRunner, AProgramThatCannotStartGivesTheSystemsText) {
    const auto missing = run_hidden_child("/nonexistent/powershell", {"-NoProfile"}, 10s);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");

    const auto not_executable = run_hidden_child(ORLIX_SIM_COMMITTED_MACHINE, {}, 10s);
    ASSERT_FALSE(not_executable.ok());
    EXPECT_EQ(not_executable.error(), "Permission denied");
    EXPECT_FALSE(was_killed_at_deadline(missing.error()));
    EXPECT_FALSE(was_killed_at_deadline(not_executable.error()));
}

TEST(ChildRunner, KillsAChildAndItsChildrenAtTheDeadline) {
    const auto pid_file = std::filesystem::temp_directory_path() / ("orlix-hang-" + std::to_string(::getpid()));
    std::filesystem::remove(pid_file);
    const std::size_t threads_before = thread_count();

    const auto started = std::chrono::steady_clock::now();
    const auto run = run_hidden_child(kChild, {"hang", pid_file.string()}, 500ms);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.error().find("did not finish within 500 ms"), std::string::npos) << run.error();
    EXPECT_TRUE(was_killed_at_deadline(run.error()));
    EXPECT_GE(elapsed, 500ms);
    EXPECT_LT(elapsed, 5s);
    EXPECT_EQ(thread_count(), threads_before);

    int child = 0;
    int grandchild = 0;
    std::ifstream(pid_file) >> child >> grandchild;
    std::filesystem::remove(pid_file);
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(process_has_ended(child));
    // The grandchild was killed with the group; whoever inherited it reaps it.
    for (int i = 0; i < 100 && !process_has_ended(grandchild); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(process_has_ended(grandchild));
}

TEST(ChildRunner, TheDeadlineTextIsToldFromOtherFailuresWhateverThePath) {
    EXPECT_TRUE(was_killed_at_deadline(deadline_passed_text("C:\\Windows\\powershell.exe", 25000ms)));
    EXPECT_TRUE(was_killed_at_deadline(deadline_passed_text("", 1ms)));
    EXPECT_FALSE(was_killed_at_deadline("The system cannot find the file specified."));
    EXPECT_FALSE(was_killed_at_deadline(" ms and was killed"));
    EXPECT_FALSE(was_killed_at_deadline(""));
}

TEST(ChildRunner, DecodesInvalidUtf8WithReplacementCharacters) {
    const auto run = run_hidden_child(kChild, {"invalid-utf8"}, 10s);
    ASSERT_TRUE(run.ok()) << run.error();
    const std::string expected = "ok \uFFFD mid \uFFFD( end \uFFFD tail \U0001F600\n";
    EXPECT_EQ(run->standard_output, expected);
    EXPECT_EQ(run->standard_error, expected);
}

TEST(ChildRunner, GivesAnEmptyStandardInputAndArgumentsVerbatim) {
    const auto input = run_hidden_child(kChild, {"stdin"}, 10s);
    ASSERT_TRUE(input.ok()) << input.error();
    EXPECT_EQ(input->standard_output, "0\n");

    const std::string script = "Write-Output \"a b\"\n'quoted' \\\"x\\\"";
    const auto echoed = run_hidden_child(kChild, {"args", script, "", "two words"}, 10s);
    ASSERT_TRUE(echoed.ok()) << echoed.error();
    EXPECT_EQ(echoed->standard_output, script + "\n\ntwo words\n");
}

}  // namespace
}  // namespace orlix::platform
