/*
 * Checks Windows argument quoting by a round trip. Each quoted argument is placed between two
 * plain ones in a full command line, and a local splitter turns that line back into argv. The
 * result must equal the input list exactly, so an argument that leaks quotes or backslashes into
 * its neighbours fails. A separate test pins down the exact text of one full command line.
 */
#include <gtest/gtest.h>

#include "platform/windows_command_line.h"

namespace orlix::platform {
namespace {

// How a Windows child splits its command line (the CommandLineToArgvW rules):
// the program name ends at the next quote when it starts with one, else at
// white space; after it, 2n backslashes and a quote give n backslashes and
// toggle quoting, 2n+1 backslashes and a quote give n backslashes and a
// literal quote, other backslashes are literal, and inside quotes a doubled
// quote is a literal one.
std::vector<std::string> command_line_to_argv(const std::string& line) {
    std::vector<std::string> argv;
    std::size_t i = 0;
    std::string program;
    if (!line.empty() && line[0] == '"') {
        // If there is no closing quote, find returns npos. substr then clamps its count and takes
        // the rest of the line, and i jumps to the end.
        const auto close = line.find('"', 1);
        program = line.substr(1, close - 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') program.push_back(line[i++]);
    }
    argv.push_back(program);
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string argument;
        bool quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                // Example: with three backslashes and a quote, count 3 gives one backslash, and
                // because the count is odd the quote is taken as a literal and consumed. With two
                // backslashes, one is kept and the quote is left for the next pass, which toggles
                // quoting.
                std::size_t count = 0;
                while (i < line.size() && line[i] == '\\') ++count, ++i;
                if (i < line.size() && line[i] == '"') {
                    argument.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        argument.push_back('"');
                        ++i;
                    }
                } else {
                    argument.append(count, '\\');
                }
                // The loop goes on without advancing, because i has already moved past the
                // backslashes.
                continue;
            }
            if (c == '"') {
                // Only inside quotes does a doubled quote give a literal one. Outside quotes, the
                // first quote just opens quoting.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument.push_back(c);
            ++i;
        }
        argv.push_back(argument);
    }
    return argv;
}

struct QuoteCase {
    std::string argument;
    std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.quoted; }

class Quoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quoting, QuotesOnlyWhatNeedsItAndSurvivesTheSplit) {
    const auto& [argument, quoted] = GetParam();
    EXPECT_EQ(quote_windows_argument(argument), quoted);
    // The neighbours "first" and "last" show that the argument neither merges with them nor
    // swallows them.
    const std::string line = windows_command_line("C:\\Windows\\System32\\reg.exe", {"first", argument, "last"});
    EXPECT_EQ(command_line_to_argv(line),
              (std::vector<std::string>{"C:\\Windows\\System32\\reg.exe", "first", argument, "last"}));
}

// Only arguments with blanks, tabs, quotes or line breaks are quoted, and the empty argument
// becomes "". Backslashes are doubled only before a quote, including the closing one. So a
// trailing backslash becomes two, while a path starting with two backslashes stays bare.
INSTANTIATE_TEST_SUITE_P(
    Table, Quoting,
    ::testing::Values(
        QuoteCase{"-NoProfile", "-NoProfile"},
        QuoteCase{"", "\"\""},
        QuoteCase{"HKCU\\Software\\Microsoft\\Clipboard", "HKCU\\Software\\Microsoft\\Clipboard"},
        QuoteCase{"two words", "\"two words\""},
        QuoteCase{"a\"b", "\"a\\\"b\""},
        QuoteCase{"a\\\"b", "\"a\\\\\\\"b\""},
        QuoteCase{"ends in backslash\\", "\"ends in backslash\\\\\""},
        QuoteCase{"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        QuoteCase{"\\\\server\\share", "\\\\server\\share"},
        QuoteCase{"tab\there", "\"tab\there\""},
        QuoteCase{"\"", "\"\\\"\""},
        QuoteCase{"Write-Output 'HALVANE_OK_ORLIX'", "\"Write-Output 'HALVANE_OK_ORLIX'\""},
        QuoteCase{"\nGet-PnpDevice | ForEach-Object {\n  \"KBD|$($_.InstanceId)|$parent\"\n}\n",
                  "\"\nGet-PnpDevice | ForEach-Object {\n  \\\"KBD|$($_.InstanceId)|$parent\\\"\n}\n\""},
        QuoteCase{"$_.InstanceId -match '^USB\\\\VID_'", "\"$_.InstanceId -match '^USB\\\\VID_'\""},
        QuoteCase{"\"$env:LOCALAPPDATA\\Microsoft\\Windows\\Clipboard\" -Recurse",
                  "\"\\\"$env:LOCALAPPDATA\\Microsoft\\Windows\\Clipboard\\\" -Recurse\""}));

// The program path is quoted even though it has no blanks. Plain arguments are joined with single
// spaces.
TEST(WindowsCommandLine, QuotesTheProgramPathAndJoinsWithBlanks) {
    EXPECT_EQ(windows_command_line("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                                   {"-NoProfile", "-Command", "Write-Output 'x'"}),
              "\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -NoProfile -Command "
              "\"Write-Output 'x'\"");
}

}  // namespace
}  // namespace orlix::platform
