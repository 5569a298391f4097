// Every PowerShell script the client can send, read by PowerShell's own
// parser (PowerShell 7, whose parser is the one Windows PowerShell 5.1 has)
// and, where Linux can run it, run against stand-ins for the Windows-only
// cmdlets and compared with the fake PowerShell's answer for the same
// machine. One PowerShell process serves the whole suite: the request is
// built here, script_facts.ps1 answers it, and the rules are judged here.
//
// How each script is checked is the "checked" column of the table in
// script_catalogue.cpp, printed by the first test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "hostile_texts.h"
#include "platform/child_runner.h"
#include "platform/powershell_command.h"
#include "platform/sim/machine_file.h"
#include "script_catalogue.h"
#include "script_judgement.h"
#include "script_table.h"
#include "source_scan.h"
#include "tool_reply.h"

namespace orlix::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

// The cultures every run is repeated under: the machine's own, and Turkish,
// whose lower case of "I" is a dotless "ı".
const std::vector<std::string> kCultures = {"", "tr-TR"};

// One ScriptCase as it is sent to PowerShell. `script` and `baseline` are indexes into the
// request's deduplicated script list, and so into `facts`. Both stay 0 when the case is refused,
// and every test skips refused cases.
struct CheckedCase {
    std::string builder;
    ScriptCase source;
    bool refused = false;  // powershell_command_text gave no text
    std::size_t script = 0, baseline = 0;
};

// One RunCase together with the fake PowerShell's answer, which is taken in-process while the
// request is built. run_by_culture maps each culture of kCultures to that run's index in the
// request, and so in run_answers.
struct CheckedRun {
    std::string builder;
    RunCase source;
    Lines fake_lines;
    int fake_exit = 0;
    std::string fake_error;
    std::map<std::string, std::size_t> run_by_culture;
};

// Scripts made to break one rule each: the check must see every one.
enum class Rule { ParseError, OutsideText, NewSyntax, PatternPath, ModulePathLate, WarningsShown };
// One script of broken_scripts, together with the request indexes of its script and its baseline.
// An empty baseline is sent as the script itself.
struct BrokenScript {
    std::string label;
    Rule rule;
    std::string script;
    std::string baseline;
    std::vector<std::string> outside;
    std::size_t script_index = 0, baseline_index = 0;
};

// The check named by each entry's rule must flag that entry. In the outside-text entries the
// baseline is the same builder given marker 0, so the check compares the two parses. The
// comment-sign entry carries no outside text, and its baseline is the same command without the "
// #".
std::vector<BrokenScript> broken_scripts() {
    const std::string marker = outside_marker(0);
    const auto naive = [](const std::string& text) { return "Stop-Service -Name '" + text + "' -Force"; };
    // Only ASCII apostrophes are doubled. After an insert at `at`, the pair fills positions at and
    // at+1, so the next search starts at at+2. The typographic quote U+2019, which PowerShell also
    // accepts as a single quote, is left undoubled.
    const auto ascii_doubled_only = [](std::string text) {
        for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2)) text.insert(at, "'");
        return "Stop-Service -Name '" + text + "' -Force";
    };
    // The text goes inside a double-quoted string, where PowerShell expands $( ), so
    // "$(Stop-Computer)" becomes a command instead of text.
    const auto expanded = [](const std::string& text) { return "Write-Output \"" + text + "\""; };
    return {
        {"a literal never closed", Rule::ParseError, "@('a', 'b' | ForEach-Object { $_ }", "", {}},
        {"an apostrophe not doubled", Rule::OutsideText, naive("x'; Stop-Computer; '"), naive(marker),
         {"x'; Stop-Computer; '"}},
        {"a typographic quote not doubled", Rule::OutsideText, ascii_doubled_only("x\u2019; Stop-Computer; \u2019"),
         ascii_doubled_only(marker), {"x\u2019; Stop-Computer; \u2019"}},
        {"a sub-expression in double quotes", Rule::OutsideText, expanded("$(Stop-Computer)"), expanded(marker),
         {"$(Stop-Computer)"}},
        {"a comment sign left bare", Rule::OutsideText, "Stop-Service -Name x # -Force", "Stop-Service -Name x -Force",
         {}},
        {"a ternary", Rule::NewSyntax, "$x = ($null -eq $y) ? 'a' : 'b'", "", {}},
        {"null coalescing", Rule::NewSyntax, "$x = $y ?? 'b'", "", {}},
        {"null-conditional access", Rule::NewSyntax, "${y}?.Name", "", {}},
        {"a pipeline chain", Rule::NewSyntax, "Get-Date && Get-Date", "", {}},
        {"a parallel loop", Rule::NewSyntax, "1..3 | ForEach-Object -Parallel { $_ }", "", {}},
        {"JSON into a hashtable", Rule::NewSyntax, "'{}' | ConvertFrom-Json -AsHashtable", "", {}},
        {"the escape `e", Rule::NewSyntax, "\"`e[31mred\"", "", {}},
        {"-replace with a script block", Rule::NewSyntax, "'a' -replace 'a', { 'b' }", "", {}},
        {"a positional path", Rule::PatternPath, "@('C:\\[d]\\x.exe') | ForEach-Object { Get-AuthenticodeSignature $_ }",
         "", {}},
        {"-Path", Rule::PatternPath, "Remove-Item -Path 'C:\\[d]' -Recurse", "", {}},
        {"a path after a switch", Rule::PatternPath, "Get-ChildItem -Recurse 'C:\\[d]'", "", {}},
        {"the module path limited after a cmdlet ran", Rule::ModulePathLate,
         "Get-Date\n$env:PSModulePath = $PSHOME + '\\Modules'", "", {}},
        {"a module loaded before the module path is limited", Rule::ModulePathLate,
         "using module PnpDevice\n$env:PSModulePath = $PSHOME + '\\Modules'", "", {}},
        {"the module path limited to another folder", Rule::ModulePathLate,
         "$env:PSModulePath = $HOME + '\\Modules'", "", {}},
        {"warnings left on", Rule::WarningsShown, "$env:PSModulePath = $PSHOME + '\\Modules'\nGet-Date", "", {}},
        {"warnings turned off after a cmdlet ran", Rule::WarningsShown,
         "$env:PSModulePath = $PSHOME + '\\Modules'\nGet-Date\n$WarningPreference = 'SilentlyContinue'", "", {}},
        {"warnings sent on", Rule::WarningsShown,
         "$env:PSModulePath = $PSHOME + '\\Modules'\n$WarningPreference = 'Continue'", "", {}},
    };
}

// Splits on LF, CR LF or a lone CR, so output with Windows and Unix line endings compares equal.
// For example, "a\r\nb\n" gives {"a", "b"}, and "a\n\nb" keeps its empty middle line.
Lines lines_of(const std::string& output) {
    Lines lines;
    std::string current;
    for (std::size_t at = 0; at < output.size(); ++at) {
        const char c = output[at];
        if (c != '\r' && c != '\n') {
            current.push_back(c);
            continue;
        }
        // A CR directly followed by LF is taken as a single line ending.
        if (c == '\r' && at + 1 < output.size() && output[at + 1] == '\n') ++at;
        lines.push_back(std::move(current));
        current.clear();
    }
    // A last line with no ending is kept, but a trailing ending adds no empty line, so "a\n" and
    // "a" both give {"a"}.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// A refused script becomes the empty string, and that empty string is still added to the request.
// Baselines and run scripts go through here.
std::string command_text(const std::string& script) {
    auto text = platform::powershell_command_text(script);
    return text ? *text : std::string();
}

// The fake PowerShell's answer to the script for the machine, in-process.
simwin::ToolReply fake_answer(const std::string& script, const json& machine, const fs::path& folder) {
    // The machine is written to one file in the check's folder, and each run overwrites it,
    // because the fake PowerShell reads its machine through sim::MachineFile. A failed write comes
    // back as a failing reply that carries the write error.
    const fs::path machine_path = folder / "machine.json";
    sim::MachineFile file(machine_path.string());
    if (auto written = file.write(machine); !written) return {"", written.error(), 1};
    simwin::ToolContext context{file, 1};
    // The fake gets the same arguments that powershell_arguments builds for a real process. A
    // script that it refuses runs with an empty argument list.
    const auto arguments = platform::powershell_arguments(script);
    return simwin::run_powershell(context, arguments ? *arguments : std::vector<std::string>{});
}

// Everything happens in the constructor. It builds one request that holds every case, run and
// broken script. A single PowerShell process running script_facts.ps1 answers that request, and
// the answers are kept. The folder is named after the process id and is removed at the end.
class Check {
public:
    Check() {
        folder_ = fs::temp_directory_path() / ("orlix-powershell-check-" + std::to_string(::getpid()));
        // Clears anything left under the same process id before the folder is made again.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        build_request();
        run_powershell_once();
        // The folder is removed whether or not PowerShell answered. If it did not, failure holds
        // the reason.
        fs::remove_all(folder_);
    }

    std::vector<CheckedCase> cases;
    std::vector<CheckedRun> runs;
    std::vector<BrokenScript> broken;
    // facts[i] is what PowerShell found in scripts_[i], and every index stored in cases, runs and
    // broken points into it. It stays empty while failure is set.
    std::vector<ScriptFacts> facts;
    json run_answers = json::array();
    std::string failure;  // why PowerShell gave no answer

private:
    // Identical texts share one entry, so a script that two cases both produce, such as a baseline
    // equal to its script, is parsed once. The returned index is the text's position in scripts_
    // and also in facts.
    std::size_t add_script(const std::string& text) {
        const auto [found, added] = index_.try_emplace(text, scripts_.size());
        if (added) scripts_.push_back(text);
        return found->second;
    }

    // Every index comes from add_script before run_powershell_once writes the request. The fake
    // PowerShell answers each run here, so its lines are ready when the real answers arrive.
    void build_request() {
        for (const auto& builder : script_builders()) {
            for (auto& source : builder.cases()) {
                CheckedCase checked{builder.name, std::move(source)};
                auto text = platform::powershell_command_text(checked.source.script);
                // A refused case adds nothing to the request. The NUL test expects refusal for
                // exactly those scripts that hold a NUL.
                checked.refused = !text.ok();
                if (text) {
                    checked.script = add_script(*text);
                    // The baseline is sent only when its script is sent, and command_text turns a
                    // refused baseline into the empty string.
                    checked.baseline = add_script(command_text(checked.source.baseline));
                }
                cases.push_back(std::move(checked));
            }
            if (!builder.runs) continue;
            for (auto& source : builder.runs()) {
                // The fake fields are filled straight away from the in-process reply, and
                // run_by_culture is filled by the loop below.
                CheckedRun run{builder.name, std::move(source), {}, 0, {}, {}};
                const auto reply = fake_answer(run.source.script, run.source.machine, folder_);
                run.fake_lines = lines_of(reply.standard_output);
                run.fake_exit = reply.exit_code;
                run.fake_error = reply.standard_error;
                // Each run is requested once per culture with the same script index and machine,
                // so every RunCase adds two entries to request_runs_.
                for (const auto& culture : kCultures) {
                    run.run_by_culture[culture] = request_runs_.size();
                    request_runs_.push_back(
                        {{"script", add_script(command_text(run.source.script))}, {"machine", run.source.machine}, {"culture", culture}});
                }
                runs.push_back(std::move(run));
            }
        }
        broken = broken_scripts();
        for (auto& script : broken) {
            script.script_index = add_script(script.script);
            // A broken script with no baseline is compared with itself.
            script.baseline_index = add_script(script.baseline.empty() ? script.script : script.baseline);
        }
    }

    void run_powershell_once() {
        const fs::path request = folder_ / "request.json";
        const fs::path answer = folder_ / "answer.json";
        // The request holds the script texts and the runs, and the runs name their scripts by
        // index.
        std::ofstream(request, std::ios::binary) << json{{"scripts", scripts_}, {"runs", request_runs_}}.dump();
        ::setenv("POWERSHELL_TELEMETRY_OPTOUT", "1", 1);
        ::setenv("POWERSHELL_UPDATECHECK", "Off", 1);
        // One process has up to ten minutes for the whole suite. Its last two arguments are the
        // request file and the file it writes its answer to.
        const auto run = platform::run_hidden_child(
            ORLIX_POWERSHELL, {"-NoProfile", "-NonInteractive", "-File", ORLIX_SCRIPT_FACTS, request.string(), answer.string()},
            std::chrono::minutes(10));
        if (!run) {
            failure = "PowerShell did not run (scripts/setup.sh installs it into tools/powershell): " + run.error();
            return;
        }
        // A nonzero exit keeps both streams in failure, so SetUp shows them.
        if (!run->exited_with(0)) {
            failure = "PowerShell failed: " + run->standard_error + run->standard_output;
            return;
        }
        std::ifstream in(answer, std::ios::binary);
        const json answered = json::parse(in, nullptr, false);
        // With exceptions off, parse returns a discarded value for bad JSON. The answer is also
        // rejected when it does not hold exactly one fact record per script, because every stored
        // index assumes that it does.
        if (answered.is_discarded() || !answered.contains("scripts") || answered["scripts"].size() != scripts_.size()) {
            failure = "PowerShell's answer cannot be read";
            return;
        }
        for (const auto& script : answered["scripts"]) facts.push_back(script_facts_from_json(script));
        // The answers to runs are read back by the indexes stored in run_by_culture.
        run_answers = answered["runs"];
    }

    fs::path folder_;
    std::vector<std::string> scripts_;
    std::map<std::string, std::size_t> index_;
    json request_runs_ = json::array();
};

// Built on the first call and shared by every test after it.
const Check& check() {
    static const Check once;
    return once;
}

// Cuts a text to its first 200 characters and marks the cut with "...". A text of exactly 200
// characters is kept whole.
std::string shown(const std::string& text) { return text.size() > 200 ? text.substr(0, 200) + "..." : text; }

// Control characters shown as escapes, so that a difference can be seen.
std::string visible(const std::string& text) {
    std::string shown_text;
    // The text is cut before escaping, so the escapes can make the result longer than 203
    // characters.
    for (const char c : shown(text)) {
        if (c == '\t') shown_text += "\\t";
        else if (c == '\r') shown_text += "\\r";
        else if (c == '\n') shown_text += "\\n";
        else shown_text.push_back(c);
    }
    return shown_text;
}

// Where two outputs part, or nothing when they are the same.
std::string first_difference(const Lines& got, const Lines& wanted) {
    for (std::size_t i = 0; i < std::max(got.size(), wanted.size()); ++i) {
        const std::string a = i < got.size() ? visible(got[i]) : "(no line)";
        const std::string b = i < wanted.size() ? visible(wanted[i]) : "(no line)";
        if (i >= got.size() || i >= wanted.size() || got[i] != wanted[i])
            return "line " + std::to_string(i + 1) + ":\n    got:    " + a + "\n    wanted: " + b;
    }
    return "";
}

// Puts each text on its own indented line, shortened by shown, for a failure message.
std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& text : texts) all += "\n    " + shown(text);
    return all;
}

class PowerShellScripts : public ::testing::Test {
protected:
    // Each fixture test stops at once when PowerShell gave no answer, since facts and run_answers
    // would then be empty.
    void SetUp() override { ASSERT_EQ(check().failure, ""); }
};

TEST_F(PowerShellScripts, TheTableSaysHowEachScriptIsChecked) {
    std::ostringstream table;
    table << "\n| script | cases | runs | checked |\n|---|---|---|---|\n";
    for (const auto& builder : script_builders()) {
        // The runs column counts each RunCase once per culture, so three runs show as 6.
        const auto runs = builder.runs ? builder.runs().size() * kCultures.size() : 0;
        table << "| " << builder.name << " | " << builder.cases().size() << " | " << runs << " | " << builder.checked
              << " |\n";
        // A builder that claims no source name could never be matched against the sources.
        EXPECT_FALSE(builder.source_names.empty()) << builder.name;
    }
    std::cout << table.str();
}

TEST_F(PowerShellScripts, EveryScriptParsesWithoutErrors) {
    for (const auto& c : check().cases) {
        if (c.refused) continue;
        EXPECT_TRUE(check().facts[c.script].errors.empty())
            << c.builder << ", " << c.source.label << ":" << joined(check().facts[c.script].errors);
        // Baselines must parse as well, because the outside-text check compares their parse with
        // the script's.
        EXPECT_TRUE(check().facts[c.baseline].errors.empty()) << c.builder << " (baseline)";
    }
}

TEST_F(PowerShellScripts, OutsideTextStaysWhollyInsideOneStringConstant) {
    for (const auto& c : check().cases) {
        if (c.refused) continue;
        // The script's facts are judged against its baseline's facts and the values that
        // PowerShell must read in place of the markers.
        const auto escapes =
            outside_text_escapes(check().facts[c.script], check().facts[c.baseline], c.source.outside);
        EXPECT_TRUE(escapes.empty()) << c.builder << ", " << c.source.label << ":" << joined(escapes);
    }
}

TEST_F(PowerShellScripts, UseNothingThatWindowsPowerShell51Lacks) {
    for (const auto& c : check().cases) {
        if (c.refused) continue;
        const auto gaps = windows_powershell_51_gaps(check().facts[c.script]);
        EXPECT_TRUE(gaps.empty()) << c.builder << ", " << c.source.label << ":" << joined(gaps);
    }
}

TEST_F(PowerShellScripts, GivePathsToCmdletsOnlyAsLiteralPaths) {
    for (const auto& c : check().cases) {
        if (c.refused) continue;
        const auto found = paths_given_as_patterns(check().facts[c.script]);
        EXPECT_TRUE(found.empty()) << c.builder << ", " << c.source.label << ":" << joined(found);
    }
}

// A module in the user's own folder could otherwise answer for a cmdlet.
TEST_F(PowerShellScripts, FirstLimitTheModulePathToPowerShellsOwnFolder) {
    for (const auto& c : check().cases) {
        if (c.refused) continue;
        const auto late = module_path_not_limited_first(check().facts[c.script]);
        EXPECT_TRUE(late.empty()) << c.builder << ", " << c.source.label << ":" << joined(late);
    }
}

// Windows PowerShell writes warnings on standard output, in the system's
// language, where they would be read as a script's answer.
TEST_F(PowerShellScripts, NextKeepWarningsOffStandardOutput) {
    for (const auto& c : check().cases) {
        if (c.refused) continue;
        const auto shown = warnings_not_silenced_next(check().facts[c.script]);
        EXPECT_TRUE(shown.empty()) << c.builder << ", " << c.source.label << ":" << joined(shown);
    }
}

// PowerShell 7, like Windows PowerShell, prints a warning on standard output
// unless it is told not to.
TEST(PowerShellStart, KeepsAWarningOffStandardOutput) {
    ::setenv("POWERSHELL_TELEMETRY_OPTOUT", "1", 1);
    ::setenv("POWERSHELL_UPDATECHECK", "Off", 1);
    const auto arguments = platform::powershell_arguments("Write-Warning 'Waiting for service to stop...'\n'stopped'");
    ASSERT_TRUE(arguments.ok()) << arguments.error();
    const auto run = platform::run_hidden_child(ORLIX_POWERSHELL, *arguments, std::chrono::minutes(2));
    ASSERT_TRUE(run.ok()) << "PowerShell did not run (scripts/setup.sh installs it into tools/powershell): "
                          << run.error();
    EXPECT_TRUE(run->exited_with(0)) << run->standard_error;
    EXPECT_EQ(lines_of(run->standard_output), Lines{"stopped"});
}

TEST_F(PowerShellScripts, AScriptHoldingANulIsNeverSent) {
    std::size_t refused = 0;
    for (const auto& c : check().cases) {
        // Refusal must match exactly: every script that holds a NUL is refused, and no other
        // script is.
        EXPECT_EQ(c.refused, holds_nul(c.source.script)) << c.builder << ", " << c.source.label;
        refused += c.refused ? 1 : 0;
    }
    // At least one hostile text must carry a NUL, or the check above would prove nothing.
    EXPECT_GT(refused, 0u) << "no case carried a NUL";
}

TEST_F(PowerShellScripts, TheChecksSeeScriptsThatBreakTheirRules) {
    for (const auto& b : check().broken) {
        // Each rule's check looks only at the script's facts, except outside text, which also
        // needs the baseline's facts.
        const ScriptFacts& facts = check().facts[b.script_index];
        switch (b.rule) {
        case Rule::ParseError: EXPECT_FALSE(facts.errors.empty()) << b.label; break;
        case Rule::OutsideText:
            EXPECT_FALSE(outside_text_escapes(facts, check().facts[b.baseline_index], b.outside).empty()) << b.label;
            break;
        case Rule::NewSyntax: EXPECT_FALSE(windows_powershell_51_gaps(facts).empty()) << b.label; break;
        case Rule::PatternPath: EXPECT_FALSE(paths_given_as_patterns(facts).empty()) << b.label; break;
        case Rule::ModulePathLate: EXPECT_FALSE(module_path_not_limited_first(facts).empty()) << b.label; break;
        case Rule::WarningsShown: EXPECT_FALSE(warnings_not_silenced_next(facts).empty()) << b.label; break;
        }
    }
}

TEST_F(PowerShellScripts, RunAsTheFakePowerShellAnswersForTheSameMachine) {
    for (const auto& run : check().runs) {
        const std::string what = run.builder + ", " + run.source.label;
        // A run that stops must end the fake with a status other than 0, and every other run must
        // end it with 0.
        if (run.source.stops) {
            EXPECT_NE(run.fake_exit, 0) << what << ": the fake PowerShell did not stop";
        } else {
            EXPECT_EQ(run.fake_exit, 0) << what << ": " << run.fake_error;
        }
        // Without an expected value, only PowerShell and the fake are compared with each other.
        const Lines expected = run.source.expected ? lines_of(*run.source.expected) : Lines{};
        if (run.source.expected) {
            const std::string difference = first_difference(run.fake_lines, expected);
            EXPECT_TRUE(difference.empty()) << what << ": the fake PowerShell, then the table, " << difference;
        }
        // Each culture's real run must match the fake's lines, and the table's lines when they are
        // set. The fake is run only once, with no culture.
        for (const auto& [culture, index] : run.run_by_culture) {
            const json& answer = check().run_answers.at(index);
            const std::string where = what + (culture.empty() ? "" : ", culture " + culture);
            // A missing "errors" or "output" key reads as an empty list.
            const Lines errors = answer.value("errors", Lines{});
            if (run.source.stops) {
                EXPECT_FALSE(errors.empty()) << where << ": PowerShell went on past the failing cmdlet";
            } else {
                EXPECT_TRUE(errors.empty()) << where << ":" << joined(errors);
            }
            const Lines output = answer.value("output", Lines{});
            const std::string from_fake = first_difference(output, run.fake_lines);
            EXPECT_TRUE(from_fake.empty()) << where << ": PowerShell, then the fake PowerShell, " << from_fake;
            const std::string from_table = run.source.expected ? first_difference(output, expected) : "";
            EXPECT_TRUE(from_table.empty()) << where << ": PowerShell, then the table, " << from_table;
        }
    }
}

TEST_F(PowerShellScripts, EveryScriptTheFakePowerShellKnowsHasACase) {
    // matched[i] counts the cases that fit known script i. Each template must fit at least one
    // case, and each case must fit at least one template.
    std::vector<int> matched(simwin::known_scripts().size(), 0);
    for (const auto& c : check().cases) {
        if (c.refused) continue;
        const std::string& text = c.source.script;  // the fake PowerShell answers by the script alone
        bool known = false;
        for (std::size_t i = 0; i < simwin::known_scripts().size(); ++i) {
            std::string data;
            // A case may fit more than one template, and every fit is counted.
            if (!simwin::match_template(simwin::known_scripts()[i].template_text, text, data)) continue;
            ++matched[i];
            known = true;
        }
        EXPECT_TRUE(known) << c.builder << ", " << c.source.label << ": the fake PowerShell does not know the script";
    }
    for (std::size_t i = 0; i < matched.size(); ++i) {
        EXPECT_GT(matched[i], 0) << "no case builds the fake PowerShell's script:\n"
                                 << shown(std::string(simwin::known_scripts()[i].template_text));
    }
}

// Calls whose script argument is a parameter that carries one of the named scripts.
struct Forwarder {
    // The source file under src, the name of the parameter that carries the script, and the script
    // names that the parameter may carry.
    std::string file;
    std::string parameter;
    std::vector<std::string> carries;
};
// Both files pass a script through a parameter. A call in one of them that names the parameter
// counts as covered, as long as each carried name is covered and still appears in that file.
const std::vector<Forwarder> kForwarders = {
    {"checks/vm_probe.cpp", "script", {"kComputerModelScript", "kBiosSerialScript"}},
    {"inventory/file_fact_batches.cpp", "script_for", {"signature_batch_script", "version_name_batch_script"}},
};

// Builders of the exam views' JavaScript, which the scan of the sources
// finds by their names as well.
const std::set<std::string> kPageScripts = {"bridge_script", "exam_dialog_script", "max_strikes_script",
                                            "token_injection_script", "token_removal_script"};

TEST_F(PowerShellScripts, EveryScriptOfTheSourcesHasACase) {
    // The scan covers ORLIX_SOURCE_DIR/src only.
    const fs::path sources = fs::path(ORLIX_SOURCE_DIR) / "src";
    std::set<std::string> covered;
    for (const auto& builder : script_builders()) covered.insert(builder.source_names.begin(), builder.source_names.end());

    const auto defined = script_names_in_sources(sources);
    for (const auto& name : defined) {
        // Each name the scan finds must be claimed by a builder, unless it is one of the
        // page-script builders.
        EXPECT_TRUE(covered.count(name) || kPageScripts.count(name)) << name << " has no case in script_catalogue.cpp";
    }
    for (const auto& name : kPageScripts) EXPECT_TRUE(defined.count(name)) << name << " is no longer in the sources";
    // Names in both lists must still be defined, so a renamed or removed constant fails here
    // rather than leaving an entry that matches nothing.
    for (const auto& name : covered) EXPECT_TRUE(defined.count(name)) << name << " is no longer in the sources";

    const auto calls = powershell_calls_in_sources(sources);
    // An empty list of calls would make the loop below pass without checking anything.
    EXPECT_FALSE(calls.empty());
    for (const auto& call : calls) {
        const auto names = identifiers_in(call.argument);
        // A call is covered when any identifier in its script argument names a covered constant or
        // builder.
        bool known = std::any_of(names.begin(), names.end(), [&](const std::string& name) { return covered.count(name); });
        for (const auto& forwarder : kForwarders) {
            if (call.file != forwarder.file || !names.count(forwarder.parameter)) continue;
            known = true;
            std::ifstream in(sources / forwarder.file);
            // The forwarding file is read whole, to confirm that each name it carries still
            // appears in it.
            const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const auto& carried : forwarder.carries) {
                EXPECT_TRUE(covered.count(carried)) << carried;
                EXPECT_NE(code.find(carried), std::string::npos) << forwarder.file << " no longer uses " << carried;
            }
        }
        EXPECT_TRUE(known) << call.file << ": run_powershell(platform, " << call.argument
                           << ") sends a script that no case covers";
    }
}

}  // namespace
}  // namespace orlix::testing
