// The verdict on each windowed process, from facts already gathered.

#include <gtest/gtest.h>

#include "printers.h"
#include "digest.h"
#include "embedded_whitelist.h"
#include "fake_platform_parts.h"
#include "running_app_decision.h"

namespace orlix {
namespace {

const SystemRoots kRoots{"c:\\windows", "c:\\program files", "c:\\program files (x86)", "c:\\programdata"};
// The scanner's own pid; a row with this pid is left out of the result.
constexpr std::uint32_t kOwnPid = 999;

ScanWhitelist test_whitelist() {
    ScanWhitelist whitelist;
    whitelist.essential = {"explorer.exe", "app.exe", "notepad.exe", "narrator.exe", "pinned.exe", "upper.exe"};
    whitelist.blocked = {"narrator.exe", "quickassist.exe"};
    whitelist.pinned_hashes = {{"pinned.exe", sha256_hex("good")}, {"upper.exe", sha256_hex("good")}};
    // Upper-cases the digest pinned for upper.exe, so one case shows that digests are compared
    // without regard to case.
    for (char& c : whitelist.pinned_hashes["upper.exe"]) c = static_cast<char>(std::toupper(c));
    return whitelist;
}

// One process row, the facts already known for its path, and the expected verdict; facts are
// seeded only when the row has a path.
struct DecisionCase {
    std::string name;
    std::string image;
    std::optional<std::string> path;
    std::optional<bool> signature;           // cached verdict for the path
    std::optional<VersionNames> version;     // cached names for the path
    std::optional<std::string> file_bytes;   // the file at the path; none: no such file
    bool allowed;

    friend void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, Judges) {
    const auto& c = GetParam();
    const ScanWhitelist whitelist = test_whitelist();
    FileFactCaches caches;
    testing::FakeFileSystem files;
    if (c.path && c.signature)
        (void)caches.ms_signatures.with([&](auto& map) { return map[*c.path] = *c.signature; });
    if (c.path && c.version)
        (void)caches.version_names.with([&](auto& map) { return map[*c.path] = *c.version, true; });
    // With no file_bytes nothing exists at the path, so a pinned file cannot be opened.
    if (c.path && c.file_bytes) files.add(*c.path, *c.file_bytes);

    // Every case judges a single row with pid 42 and display Shown.
    const auto entries = judge_rows({ProcessRow{c.image, "Shown", 42, c.path}},
                                    ScanContext{whitelist, kRoots, caches, files, kOwnPid});
    ASSERT_EQ(entries.size(), 1u);
    // The entry keeps the row's own image spelling and display; only is_allowed depends on the
    // case.
    EXPECT_EQ(entries[0], (AppEntry{c.image, "Shown", 42, c.allowed}));
}

// Paths under the windows root pass only with a cached true signature; a false verdict or no
// verdict fails.
const std::string kWin = "c:\\windows\\";
// Paths under program files or program files (x86) pass for an essential name without a signature,
// unless cached version names or a pinned digest decide otherwise.
const std::string kPf = "c:\\program files\\vendor\\";

// In these cases a blocked name fails even when essential and signed, a name outside the essential
// list fails, and a row without a path fails. The program files root must be followed by a
// backslash, user profile paths fail, and windowsapps under program files needs no signature.
// Cached version names pass when the first name, less .mui, or the internal name fits the image,
// or when both names are empty; with no cached names this test passes. A pinned file passes only
// if it can be read and its digest matches, compared ignoring case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decision,
    ::testing::Values(
        DecisionCase{"SystemLocationSignedByMicrosoft", "explorer.exe", kWin + "explorer.exe", true, {}, {}, true},
        DecisionCase{"SystemLocationNotSigned", "Explorer.exe", kWin + "explorer.exe", false, {}, {}, false},
        DecisionCase{"SystemLocationNeverAsked", "explorer.exe", kWin + "explorer.exe", {}, {}, {}, false},
        DecisionCase{"ProgramFiles", "App.exe", kPf + "app.exe", {}, {}, {}, true},
        DecisionCase{"ProgramFilesX86", "app.exe", "c:\\program files (x86)\\v\\app.exe", {}, {}, {}, true},
        DecisionCase{"ProgramFilesItselfNeedsItsBackslash", "app.exe", "c:\\program filesx\\app.exe", {}, {}, {},
                     false},
        DecisionCase{"UserProfile", "app.exe", "c:\\users\\candidate\\app.exe", {}, {}, {}, false},
        DecisionCase{"WindowsAppsNeedsNoSignature", "app.exe", "c:\\program files\\windowsapps\\p\\app.exe", {}, {},
                     {}, true},
        DecisionCase{"BlockedButEssential", "Narrator.exe", kWin + "system32\\narrator.exe", true, {}, {}, false},
        DecisionCase{"UnknownNameSignedInTheSystem", "tool.exe", kWin + "tool.exe", true, {}, {}, false},
        DecisionCase{"UnknownNameInProgramFiles", "cheat.exe", kPf + "cheat.exe", {}, {}, {}, false},
        DecisionCase{"NoPathEssential", "app.exe", std::nullopt, {}, {}, {}, false},
        DecisionCase{"NoPathExplorer", "explorer.exe", std::nullopt, true, {}, {}, false},
        DecisionCase{"NoPathBlocked", "narrator.exe", std::nullopt, {}, {}, {}, false},
        DecisionCase{"NoPathUnknown", "cheat.exe", std::nullopt, {}, {}, {}, false},
        DecisionCase{"VersionNamesOfAnotherProgram", "app.exe", kPf + "app.exe", {}, VersionNames{"cheat.exe", "cheat"},
                     {}, false},
        DecisionCase{"VersionNameWithMuiSuffix", "notepad.exe", kPf + "notepad.exe", {},
                     VersionNames{"notepad.exe.mui", ""}, {}, true},
        DecisionCase{"EmptyOriginalAndAnotherInternalName", "notepad.exe", kPf + "notepad.exe", {},
                     VersionNames{"", "other"}, {}, false},
        DecisionCase{"AnotherOriginalButMatchingInternalName", "notepad.exe", kPf + "notepad.exe", {},
                     VersionNames{"other.exe", "notepad"}, {}, true},
        DecisionCase{"TwoEmptyVersionNames", "notepad.exe", kPf + "notepad.exe", {}, VersionNames{}, {}, true},
        DecisionCase{"PinnedDigestMatches", "pinned.exe", kPf + "pinned.exe", {}, {}, "good", true},
        DecisionCase{"PinnedDigestDiffers", "pinned.exe", kPf + "pinned.exe", {}, {}, "bad", false},
        DecisionCase{"PinnedFileUnreadable", "pinned.exe", kPf + "pinned.exe", {}, {}, std::nullopt, false},
        DecisionCase{"PinnedDigestInUpperCase", "upper.exe", kPf + "upper.exe", {}, {}, "good", true},
        DecisionCase{"PinnedWithoutPathIsNotAllowed", "pinned.exe", std::nullopt, {}, {}, "good", false}),
    [](const auto& info) { return info.param.name; });

// Keeps one whitelist, one cache set and one file system across judge calls, so a later call sees
// what an earlier call cached.
class Decisions : public ::testing::Test {
protected:
    std::vector<AppEntry> judge(const std::vector<ProcessRow>& rows) {
        return judge_rows(rows, ScanContext{whitelist_, kRoots, caches_, files_, kOwnPid});
    }
    ScanWhitelist whitelist_ = test_whitelist();
    FileFactCaches caches_;
    testing::FakeFileSystem files_;
};

TEST_F(Decisions, OwnProcessIsNeverListedAndItsNameIsNotTaken) {
    // The own row is not listed and its name is not counted, so the other App.exe, run from a user
    // profile, gets its own failing entry under its own spelling.
    const auto entries = judge({ProcessRow{"app.exe", "Self", kOwnPid, kPf + "app.exe"},
                                ProcessRow{"App.exe", "Other", 7, "c:\\users\\x\\app.exe"}});
    EXPECT_EQ(entries, (std::vector<AppEntry>{{"App.exe", "Other", 7, false}}));
}

// Several processes of one name (names compared lower-cased): every one is
// judged, and the name's one entry is that of the first process that fails,
// else that of the first process; it stands where the name first appeared.
struct SameNameCase {
    std::string name;
    std::vector<ProcessRow> rows;
    std::vector<AppEntry> entries;

    friend void PrintTo(const SameNameCase& c, std::ostream* out) { *out << c.name; }
};

class SameName : public ::testing::TestWithParam<SameNameCase> {};

TEST_P(SameName, AnyFailingProcessMakesTheNameNotAllowed) {
    const ScanWhitelist whitelist = test_whitelist();
    FileFactCaches caches;
    testing::FakeFileSystem files;
    (void)caches.ms_signatures.with([](auto& map) { return map[kWin + "explorer.exe"] = true; });
    EXPECT_EQ(judge_rows(GetParam().rows, ScanContext{whitelist, kRoots, caches, files, kOwnPid}),
              GetParam().entries);
}

// A user folder outside every root, so any process run from it fails.
const std::string kDownloads = "c:\\users\\candidate\\downloads\\";

INSTANTIATE_TEST_SUITE_P(
    Cases, SameName,
    ::testing::Values(
        SameNameCase{"ACopyStartedAfterTheGenuineProgram",
                     {ProcessRow{"explorer.exe", "Windows Explorer", 10, kWin + "explorer.exe"},
                      ProcessRow{"explorer.exe", "Windows Explorer", 11, kDownloads + "explorer.exe"}},
                     {{"explorer.exe", "Windows Explorer", 11, false}}},
        SameNameCase{"ACopyStartedBeforeTheGenuineProgram",
                     {ProcessRow{"explorer.exe", "Copy", 11, kDownloads + "explorer.exe"},
                      ProcessRow{"explorer.exe", "Windows Explorer", 10, kWin + "explorer.exe"}},
                     {{"explorer.exe", "Copy", 11, false}}},
        SameNameCase{"TheFirstOfTwoFailingProcessesIsNamed",
                     {ProcessRow{"explorer.exe", "Windows Explorer", 10, kWin + "explorer.exe"},
                      ProcessRow{"Explorer.exe", "First copy", 11, kDownloads + "explorer.exe"},
                      ProcessRow{"explorer.exe", "Second copy", 12, "c:\\users\\x\\explorer.exe"}},
                     {{"Explorer.exe", "First copy", 11, false}}},
        SameNameCase{"NamesDifferingInCaseAreOneName",
                     {ProcessRow{"App.exe", "First", 1, kPf + "app.exe"},
                      ProcessRow{"app.exe", "Second", 2, "c:\\users\\x\\app.exe"}},
                     {{"app.exe", "Second", 2, false}}},
        SameNameCase{"AllAllowedGiveTheFirstProcess",
                     {ProcessRow{"App.exe", "First", 1, kPf + "app.exe"},
                      ProcessRow{"app.exe", "Second", 2, "c:\\program files (x86)\\v\\app.exe"}},
                     {{"App.exe", "First", 1, true}}},
        SameNameCase{"TheEntryKeepsThePlaceWhereItsNameFirstAppeared",
                     {ProcessRow{"explorer.exe", "Windows Explorer", 10, kWin + "explorer.exe"},
                      ProcessRow{"app.exe", "App", 2, kPf + "app.exe"},
                      ProcessRow{"explorer.exe", "Copy", 11, kDownloads + "explorer.exe"}},
                     {{"explorer.exe", "Copy", 11, false}, {"app.exe", "App", 2, true}}},
        SameNameCase{"TheOwnProcessIsNotJudged",
                     {ProcessRow{"app.exe", "Self", kOwnPid, "c:\\users\\x\\app.exe"},
                      ProcessRow{"app.exe", "Other", 2, kPf + "app.exe"}},
                     {{"app.exe", "Other", 2, true}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Decisions, APinnedFileIsHashedOnceWhileTheDigestIsCached) {
    files_.add(kPf + "pinned.exe", "good");
    judge({ProcessRow{"pinned.exe", "", 1, kPf + "pinned.exe"}});
    // The first judge hashes the file and caches the digest; the second finds the digest cached,
    // so the file is opened only once.
    const auto entries = judge({ProcessRow{"pinned.exe", "", 1, kPf + "pinned.exe"}});
    EXPECT_TRUE(entries.at(0).is_allowed);
    EXPECT_EQ(files_.opens, 1);
}

TEST_F(Decisions, AFileThatFailedToHashIsTriedAgain) {
    // No file exists yet, so the open returns null (opens is 1) and nothing is cached. Once the
    // file is added, the second judge opens and hashes it, making two opens.
    judge({ProcessRow{"pinned.exe", "", 1, kPf + "pinned.exe"}});
    files_.add(kPf + "pinned.exe", "good");
    EXPECT_TRUE(judge({ProcessRow{"pinned.exe", "", 1, kPf + "pinned.exe"}}).at(0).is_allowed);
    EXPECT_EQ(files_.opens, 2);
}

TEST_F(Decisions, PoisonedCachesFailTheHashAndSignatureTestsButPassTheVersionTest) {
    files_.add(kPf + "pinned.exe", "good");
    (void)caches_.ms_signatures.with([](auto& map) { return map["c:\\windows\\explorer.exe"] = true; });
    (void)caches_.version_names.with([](auto& map) { return map[kPf + "app.exe"] = VersionNames{"x", "y"}, true; });
    caches_.file_hashes.poison();
    caches_.ms_signatures.poison();
    caches_.version_names.poison();
    // With every cache poisoned, the pinned file fails without being opened and explorer fails
    // despite its seeded true signature. app.exe passes the version test even though its seeded
    // names are x and y.
    const auto entries = judge({ProcessRow{"pinned.exe", "", 1, kPf + "pinned.exe"},
                                ProcessRow{"explorer.exe", "", 2, "c:\\windows\\explorer.exe"},
                                ProcessRow{"app.exe", "", 3, kPf + "app.exe"}});
    EXPECT_FALSE(entries.at(0).is_allowed);
    EXPECT_FALSE(entries.at(1).is_allowed);
    EXPECT_TRUE(entries.at(2).is_allowed);
    EXPECT_EQ(files_.opens, 0);
}

TEST(ScanWhitelistFromTheEmbeddedFile, PinsTheOwnExecutableAndLowerCasesEverything) {
    // The given essential name is lower-cased; the blocked names and the single pinned entry come
    // from the embedded whitelist text.
    const ScanWhitelist whitelist = scan_whitelist({"Explorer.EXE"});
    EXPECT_EQ(whitelist.essential, std::unordered_set<std::string>{"explorer.exe"});
    EXPECT_EQ(whitelist.blocked, (std::unordered_set<std::string>{"narrator.exe", "quickassist.exe"}));
    ASSERT_EQ(whitelist.pinned_hashes.size(), 1u);
    EXPECT_EQ(whitelist.pinned_hashes.count("app-orlix-halvane.exe"), 1u);
}

TEST(ScanWhitelistFromTheEmbeddedFile, AnUpperCasePinnedDigestIsFoldedToLowerCase) {
    // The swapped text holds only a hashes_windows object; both its name and its digest come out
    // lower-cased.
    testing::ScopedWhitelistText swap(R"({"hashes_windows": {"Tool.EXE": "ABCDEF"}})");
    EXPECT_EQ(scan_whitelist({}).pinned_hashes,
              (std::unordered_map<std::string, std::string>{{"tool.exe", "abcdef"}}));
}

TEST(ScanWhitelistFromTheEmbeddedFile, AnUnreadableWhitelistBlocksAndPinsNothing) {
    // Text that does not parse yields no blocked names and no pinned digests.
    testing::ScopedWhitelistText swap("{");
    const ScanWhitelist whitelist = scan_whitelist({"a.exe"});
    EXPECT_TRUE(whitelist.blocked.empty());
    EXPECT_TRUE(whitelist.pinned_hashes.empty());
}

TEST(EntryOrder, EntriesToCloseComeFirstThenNamesByTheirBytes) {
    std::vector<AppEntry> entries{{"alpha.exe", "", 1, true},  {"Zeta.exe", "", 2, true},
                                  {"beta.exe", "", 3, false},  {"Beta.exe", "", 4, false},
                                  {"\xC3\x89lan.exe", "", 5, true}, {"alpha.exe.x", "", 6, true}};
    // Not-allowed entries come first. Within each group, names sort by raw unsigned bytes: B
    // (0x42) before b (0x62), Z (0x5A) before a (0x61), a name before any longer name it begins,
    // and the name starting with byte 0xC3 after every ASCII name.
    sort_app_entries(entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Beta.exe", "beta.exe", "Zeta.exe", "alpha.exe", "alpha.exe.x",
                                               "\xC3\x89lan.exe"}));
}

TEST(EntryJson, HasTheFourMembersInOrder) {
    const auto json = app_entries_json({{"Editor.exe", "Text Editor", 1234, false}});
    // The comparison is on the exact dumped text, so the members must appear in this order and
    // with no spaces.
    EXPECT_EQ(json.dump(), R"([{"name":"Editor.exe","display_name":"Text Editor","pid":1234,"is_allowed":false}])");
}

}  // namespace
}  // namespace orlix
