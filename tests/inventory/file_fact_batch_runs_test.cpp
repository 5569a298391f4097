// The signature and version-name batches on the simulated machine: many long
// non-ASCII paths go to PowerShell in runs whose command lines Windows can
// start (CreateProcessW refuses one over 32,767 UTF-16 units).

#include <algorithm>

#include "file_fact_batches.h"
#include "platform/powershell_command.h"
#include "platform/windows_command_line.h"
#include "powershell_quoting.h"
#include "running_app_scripts.h"
#include "sim_machine_fixture.h"
#include "text/text.h"

namespace orlix::testing {
namespace {

using nlohmann::json;

// One kind of batch under test: its runner, the script it builds for a list of paths, and a count
// of the entries it left in its cache.
struct BatchKind {
    const char* label;
    Status (*run)(platform::Platform&, const std::vector<std::string>&, FileFactCaches&, std::chrono::milliseconds);
    std::string (*script_for)(const std::vector<std::string>&);
    std::size_t (*cached)(FileFactCaches&);
};

void PrintTo(const BatchKind& kind, std::ostream* out) { *out << kind.label; }

// count is set only inside the callback, so it stays 0 if with does not run it; the callback's own
// result is discarded.
template <class Map>
std::size_t entries(session::Poisonable<Map>& cache) {
    std::size_t count = 0;
    (void)cache.with([&](Map& map) { return count = map.size(); });
    return count;
}

// Each parameterized test below runs once per kind and is named by its label.
const BatchKind kKinds[] = {
    {"signatures", run_signature_batch, signature_batch_script,
     [](FileFactCaches& caches) { return entries(caches.ms_signatures); }},
    {"version_names", run_version_name_batch, version_name_batch_script,
     [](FileFactCaches& caches) { return entries(caches.version_names); }},
};

// A few hundred paths of some 120 characters each, in several scripts, one
// of them outside the Basic Multilingual Plane (two UTF-16 units).
std::vector<std::string> long_non_ascii_paths() {
    std::vector<std::string> paths;
    for (int i = 0; i < 400; ++i) {
        paths.push_back("C:\\Program Files\\Prüfungsübersicht Ölçü Łódź 日本語 😀\\Überwachungsdienst Nummer " +
                        std::to_string(i) + " für Prüfungen\\Überwachungsprogramm-" + std::to_string(i) + ".exe");
    }
    return paths;
}

class BatchRuns : public SimMachineTest, public ::testing::WithParamInterface<BatchKind> {
protected:
    std::string powershell_path() { return platform().tools().path_of(platform::Tool::PowerShell); }

    // The PowerShell runs' argument lists, in order.
    std::vector<std::vector<std::string>> powershell_runs() {
        std::vector<std::vector<std::string>> runs;
        for (const auto& call : calls()) {
            // Only calls whose tool is powershell are kept; the script is the last argument of
            // each.
            if (call["tool"] == "powershell") runs.push_back(call["args"].get<std::vector<std::string>>());
        }
        return runs;
    }
};

TEST_P(BatchRuns, ManyLongPathsGoInRunsWhoseCommandLinesWindowsCanStart) {
    const auto paths = long_non_ascii_paths();
    FileFactCaches caches;
    const auto status = GetParam().run(platform(), paths, caches, platform::kBlockingPoolDeadline);
    ASSERT_TRUE(status.ok()) << status.error();
    // Every one of the 400 paths must end up cached, so no run's results were lost.
    EXPECT_EQ(GetParam().cached(caches), paths.size());

    const auto runs = powershell_runs();
    std::vector<int> asked(paths.size(), 0);
    for (const auto& arguments : runs) {
        // Measures the whole command line as Windows would receive it, tool path included, in
        // UTF-16 units, where the emoji counts as two.
        const auto units = text::encode_utf16(platform::windows_command_line(powershell_path(), arguments)).size();
        EXPECT_LT(units, platform::kCommandLineUnitLimit) << "a command line of " << units << " UTF-16 units";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Searching for the quoted form matches the path as the script carries it, enclosing
            // apostrophes included.
            if (arguments.back().find(ps_single_quoted(paths[i])) != std::string::npos) ++asked[i];
        }
    }
    // asked counts, for each path, the runs whose script carried it; exactly one each means no
    // path was dropped or repeated across runs.
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int times) { return times == 1; }))
        << "a path was asked about more than once or never";
    // 400 paths of about 120 characters cannot fit on one command line, so a single run would mean
    // no splitting took place.
    EXPECT_GT(runs.size(), 1u) << "all paths in one run";
}

// Runs are split by length, not by count: a run ends only where the next
// path would no longer fit.
TEST_P(BatchRuns, EachRunButTheLastIsAsFullAsACommandLineAllows) {
    const auto paths = long_non_ascii_paths();
    FileFactCaches caches;
    ASSERT_TRUE(GetParam().run(platform(), paths, caches, platform::kBlockingPoolDeadline).ok());
    // next walks the paths in order; each run must take up the consecutive paths that follow the
    // previous run's.
    std::size_t next = 0;
    const auto runs = powershell_runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::vector<std::string> in_run;
        // Greedily collects the paths this run carries, starting where the previous run stopped.
        while (next < paths.size() && runs[r].back().find(ps_single_quoted(paths[next])) != std::string::npos)
            in_run.push_back(paths[next++]);
        ASSERT_FALSE(in_run.empty()) << "run " << r << " does not take up the paths in order";
        if (r + 1 == runs.size()) continue;
        // Adding the first path of the next run to this run's script must overflow the limit;
        // otherwise the run was cut too early.
        in_run.push_back(paths[next]);
        EXPECT_FALSE(platform::powershell_command_line_fits(powershell_path(), GetParam().script_for(in_run)))
            << "run " << r << " would have held one path more";
    }
    EXPECT_EQ(next, paths.size());
}

// Three short paths fit on one command line, so they are not split.
TEST_P(BatchRuns, AFewPathsGoInOneRun) {
    const std::vector<std::string> paths = {"C:\\Windows\\a.exe", "C:\\Windows\\b.exe", "C:\\Windows\\c.exe"};
    FileFactCaches caches;
    ASSERT_TRUE(GetParam().run(platform(), paths, caches, platform::kBlockingPoolDeadline).ok());
    EXPECT_EQ(powershell_runs().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BatchRuns, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace orlix::testing
