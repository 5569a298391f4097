#include "file_fact_batches.h"

#include <algorithm>

#include "platform/powershell_command.h"
#include "running_app_scripts.h"
#include "scan_script_run.h"
#include "text/text.h"

namespace orlix {
namespace {

constexpr std::string_view kSignaturesNotChecked = "file signatures could not be checked";
constexpr std::string_view kVersionNamesNotRead = "file version names could not be read";

// Adds the path once, keeping the order in which rows name it.
void add_distinct(std::vector<std::string>& paths, std::unordered_set<std::string>& seen, const std::string& path) {
    if (seen.insert(path).second) paths.push_back(path);
}

template <class Wanted>
std::vector<std::string> candidates_where(const std::vector<ProcessRow>& rows, Wanted wanted) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (const auto& row : rows) {
        if (row.path && wanted(row)) add_distinct(paths, seen, *row.path);
    }
    return paths;
}

// A poisoned cache counts as holding nothing.
template <class Map>
bool cached(session::Poisonable<Map>& cache, const std::string& path) {
    const auto found = find_fact(cache, path);
    return found.ok() && found->has_value();
}

// The text before the first TAB and the rest, or none for a line without one.
std::optional<std::pair<std::string_view, std::string_view>> split_at_tab(std::string_view line) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    return std::pair{line.substr(0, tab), line.substr(tab + 1)};
}

template <class Value>
void fill_missing(std::unordered_map<std::string, Value>& facts, const std::vector<std::string>& candidates,
                  const Value& fallback) {
    for (const auto& path : candidates) facts.try_emplace(path, fallback);
}

template <class Map>
void store_all(session::Poisonable<Map>& cache, Map facts) {
    (void)cache.with([&](Map& map) {
        for (auto& [path, fact] : facts) map.insert_or_assign(path, std::move(fact));
        return true;
    });
}

using ScriptFor = std::string (*)(const std::vector<std::string>&);

// The candidates in runs, in order, each as many as one PowerShell command
// line holds: Windows refuses to start a longer one, whatever the count. A
// path too long to go even alone makes a run of its own, which then fails.
std::vector<std::vector<std::string>> runs_that_fit(platform::Platform& platform, ScriptFor script_for,
                                                    const std::vector<std::string>& candidates) {
    const std::string program = platform.tools().path_of(platform::Tool::PowerShell);
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> run;
    for (const auto& path : candidates) {
        run.push_back(path);
        if (run.size() > 1 && !platform::powershell_command_line_fits(program, script_for(run))) {
            run.pop_back();
            runs.push_back(std::move(run));
            run = {path};
        }
    }
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

// Runs the batch script for the candidates and stores what its output says;
// nothing runs without candidates. A script that could not start, was killed
// or did not exit 0 stores nothing of its run and fails the scan: read as
// facts, its silence would refuse genuine programs or pass renamed ones.
template <class Map, class ReadOutput>
Status run_batch(platform::Platform& platform, ScriptFor script_for, const std::vector<std::string>& candidates,
                 session::Poisonable<Map>& cache, ReadOutput read_output, std::chrono::milliseconds deadline,
                 std::string_view failure) {
    for (const auto& run : runs_that_fit(platform, script_for, candidates)) {
        const auto output = run_scan_script(platform, script_for(run), deadline, WhenNotStarted::Fails, failure);
        if (!output) return Error{output.error()};
        store_all(cache, read_output(*output, run));
    }
    return ok_status();
}

}  // namespace

std::vector<std::string> signature_candidates(const std::vector<ProcessRow>& rows, const SystemRoots& roots,
                                              FileFactCaches& caches) {
    return candidates_where(rows, [&](const ProcessRow& row) {
        return is_system_path(*row.path, roots) && !cached(caches.ms_signatures, *row.path);
    });
}

std::vector<std::string> version_name_candidates(const std::vector<ProcessRow>& rows,
                                                 const std::unordered_set<std::string>& essential_lowered,
                                                 FileFactCaches& caches) {
    return candidates_where(rows, [&](const ProcessRow& row) {
        return essential_lowered.count(text::to_lower(row.image_name)) != 0 &&
               !cached(caches.version_names, *row.path);
    });
}

std::unordered_map<std::string, bool> read_signature_output(std::string_view output,
                                                            const std::vector<std::string>& candidates) {
    const std::unordered_set<std::string_view> asked(candidates.begin(), candidates.end());
    std::unordered_map<std::string, bool> verdicts;
    for (const auto line : text::split_lines(output)) {
        const auto parts = split_at_tab(line);
        if (!parts) continue;
        const std::string_view path = text::trim(parts->first);
        if (!asked.count(path)) continue;
        verdicts.insert_or_assign(std::string(path), text::equals_ignore_ascii_case(text::trim(parts->second), "true"));
    }
    fill_missing(verdicts, candidates, false);
    return verdicts;
}

std::unordered_map<std::string, VersionNames> read_version_name_output(std::string_view output,
                                                                       const std::vector<std::string>& candidates) {
    const std::unordered_set<std::string_view> asked(candidates.begin(), candidates.end());
    std::unordered_map<std::string, VersionNames> names;
    for (const auto line : text::split_lines(output)) {
        const auto first = split_at_tab(line);
        const std::string_view path = text::trim(first ? first->first : line);
        if (!asked.count(path)) continue;
        VersionNames entry;
        if (first) {
            const auto second = split_at_tab(first->second);
            entry.original_filename = text::to_lower(text::trim(second ? second->first : first->second));
            if (second) entry.internal_name = text::to_lower(text::trim(second->second));
        }
        names.insert_or_assign(std::string(path), std::move(entry));
    }
    fill_missing(names, candidates, VersionNames{});
    return names;
}

Status run_signature_batch(platform::Platform& platform, const std::vector<std::string>& candidates,
                           FileFactCaches& caches, std::chrono::milliseconds deadline) {
    return run_batch(platform, signature_batch_script, candidates, caches.ms_signatures, read_signature_output,
                     deadline, kSignaturesNotChecked);
}

Status run_version_name_batch(platform::Platform& platform, const std::vector<std::string>& candidates,
                              FileFactCaches& caches, std::chrono::milliseconds deadline) {
    return run_batch(platform, version_name_batch_script, candidates, caches.version_names, read_version_name_output,
                     deadline, kVersionNamesNotRead);
}

}  // namespace orlix
