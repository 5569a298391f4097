// The signature and version-name batches: which paths they ask about and how
// their output is read.

#include <gtest/gtest.h>

#include "file_fact_batches.h"

namespace orlix {
namespace {

const SystemRoots kRoots{"c:\\windows", "c:\\program files", "c:\\program files (x86)", "c:\\programdata"};

// Builds a row with an empty display and the given pid and path.
ProcessRow row(std::string image, std::uint32_t pid, std::optional<std::string> path) {
    return ProcessRow{std::move(image), "", pid, std::move(path)};
}

TEST(BatchCandidates, SignaturesAreAskedOnceForUncachedSystemPaths) {
    FileFactCaches caches;
    (void)caches.ms_signatures.with([](auto& map) { return map["c:\\windows\\cached.exe"] = true; });
    const std::vector<ProcessRow> rows{
        row("a.exe", 1, "c:\\windows\\a.exe"),           row("b.exe", 2, "c:\\program files\\b\\b.exe"),
        row("A.exe", 3, "c:\\windows\\a.exe"),           row("c.exe", 4, std::nullopt),
        row("cached.exe", 5, "c:\\windows\\cached.exe"), row("notes.exe", 6, "c:\\windows\\notes.exe")};
    // Only paths under the windows root are asked about, each once, in first-seen order. The
    // program files path, the row without a path, the repeated a.exe and the cached path are all
    // left out.
    EXPECT_EQ(signature_candidates(rows, kRoots, caches),
              (std::vector<std::string>{"c:\\windows\\a.exe", "c:\\windows\\notes.exe"}));
}

TEST(BatchCandidates, VersionNamesAreAskedForEssentialNamesOnly) {
    FileFactCaches caches;
    const std::vector<ProcessRow> rows{row("Explorer.EXE", 1, "c:\\windows\\explorer.exe"),
                                       row("cheat.exe", 2, "c:\\program files\\cheat.exe"),
                                       row("explorer.exe", 3, "c:\\users\\x\\explorer.exe")};
    // Names match lower-cased against the essential list, so Explorer.EXE counts. Location does
    // not matter, so the copy under users is asked about too, while cheat.exe is not essential.
    EXPECT_EQ(version_name_candidates(rows, {"explorer.exe"}, caches),
              (std::vector<std::string>{"c:\\windows\\explorer.exe", "c:\\users\\x\\explorer.exe"}));
}

TEST(BatchCandidates, APoisonedCacheCountsAsHoldingNothing) {
    FileFactCaches caches;
    (void)caches.ms_signatures.with([](auto& map) { return map["c:\\windows\\a.exe"] = true; });
    // After poison the seeded entry is ignored, so the path is asked about again.
    caches.ms_signatures.poison();
    EXPECT_EQ(signature_candidates({row("a.exe", 1, "c:\\windows\\a.exe")}, kRoots, caches),
              std::vector<std::string>{"c:\\windows\\a.exe"});
}

TEST(SignatureOutput, TrueInAnyCaseCountsAndEveryCandidateGetsAVerdict) {
    const std::vector<std::string> asked{"c:\\windows\\a.exe", "c:\\windows\\b.exe", "c:\\windows\\c.exe",
                                         "c:\\windows\\d.exe"};
    // Lines split at CRLF, and each line splits at a tab into a path and a verdict, both trimmed.
    // Only a verdict equal to true ignoring case counts, so true! is false. The line without a tab
    // and the path not asked about are dropped, and d.exe, which has no line, gets false.
    const auto verdicts = read_signature_output(
        " c:\\windows\\a.exe \t True \r\nc:\\windows\\b.exe\tFalse\r\nno tab here\r\n"
        "c:\\windows\\c.exe\ttrue!\r\nc:\\windows\\other.exe\tTrue\r\n",
        asked);
    EXPECT_EQ(verdicts, (std::unordered_map<std::string, bool>{{"c:\\windows\\a.exe", true},
                                                               {"c:\\windows\\b.exe", false},
                                                               {"c:\\windows\\c.exe", false},
                                                               {"c:\\windows\\d.exe", false}}));
}

TEST(VersionOutput, NamesAreTrimmedLowerCasedAndMissingOnesEmpty) {
    const std::vector<std::string> asked{"c:\\a.exe", "c:\\b.exe", "c:\\c.exe", "c:\\d.exe"};
    // Each field is trimmed and lower-cased and a missing field is empty. An asked path with no
    // line gets two empty names, and a path not asked about is dropped.
    const auto names = read_version_name_output(
        "c:\\a.exe\t NOTEPAD.EXE.MUI \tNotepad\r\nc:\\b.exe\tB.exe\r\nc:\\c.exe\r\n"
        "c:\\elsewhere.exe\tx\ty\r\n",
        asked);
    EXPECT_EQ(names, (std::unordered_map<std::string, VersionNames>{{"c:\\a.exe", {"notepad.exe.mui", "notepad"}},
                                                                    {"c:\\b.exe", {"b.exe", ""}},
                                                                    {"c:\\c.exe", {"", ""}},
                                                                    {"c:\\d.exe", {"", ""}}}));
}

TEST(VersionOutput, TheThirdFieldKeepsFurtherTabs) {
    // Only the first two tabs split the line, so any later tabs stay inside the internal name.
    const auto names = read_version_name_output("c:\\a.exe\ta\tb\tc", {"c:\\a.exe"});
    EXPECT_EQ(names.at("c:\\a.exe").internal_name, "b\tc");
}

}  // namespace
}  // namespace orlix
