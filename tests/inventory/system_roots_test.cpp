// The system folders, the system-location test and the image-name rule,
// with the Unicode lower-casing and trimming they rest on.

#include <gtest/gtest.h>

#include "fake_platform_parts.h"
#include "system_roots.h"

namespace orlix {
namespace {

using platform::KnownFolder;

// The already lower-cased roots that read_system_roots falls back to. The path table below is also
// judged against them.
const SystemRoots kDefaults{"c:\\windows", "c:\\program files", "c:\\program files (x86)", "c:\\programdata"};

// An empty FakeKnownFolders supplies no folder, so all four fields take their defaults.
TEST(SystemRoots, FoldersTheSystemCannotGiveTakeTheirDefaults) {
    testing::FakeKnownFolders folders;
    const SystemRoots roots = read_system_roots(folders);
    EXPECT_EQ(roots.system_root, kDefaults.system_root);
    EXPECT_EQ(roots.program_files, kDefaults.program_files);
    EXPECT_EQ(roots.program_files_x86, kDefaults.program_files_x86);
    EXPECT_EQ(roots.program_data, kDefaults.program_data);
}

// Supplied folders are lower-cased but keep their trailing backslash. An empty ProgramData stays
// empty rather than falling back, while the unsupplied x86 folder takes its default.
TEST(SystemRoots, FoldersAreLowerCasedAndOtherwiseKeptAsTheyCome) {
    testing::FakeKnownFolders folders;
    folders.folders = {{KnownFolder::Windows, "D:\\WINDOWS\\"},
                       {KnownFolder::ProgramFiles, "D:\\Programme"},
                       {KnownFolder::ProgramData, ""}};
    const SystemRoots roots = read_system_roots(folders);
    EXPECT_EQ(roots.system_root, "d:\\windows\\");
    EXPECT_EQ(roots.program_files, "d:\\programme");
    EXPECT_EQ(roots.program_files_x86, kDefaults.program_files_x86);
    EXPECT_EQ(roots.program_data, "");
    // A trailing backslash makes a prefix with two, which ordinary paths miss.
    EXPECT_FALSE(is_system_path("d:\\windows\\system32\\cmd.exe", roots));
}

// One path and whether is_system_path should count it as a system location under kDefaults.
struct PathCase {
    std::string name;
    std::string path;
    bool system;
};

class SystemPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SystemPath, Decides) { EXPECT_EQ(is_system_path(GetParam().path, kDefaults), GetParam().system); }

// A path counts only when it lies strictly below the windows root after a backslash; the root
// itself and "windowsold" do not count. Under programdata only the microsoft folder counts, and
// under program files only named folders such as windows defender and windowspowershell.
// windowsapps counts only as the bare folder, not anything below it by backslash or slash. program
// files (x86) never counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemPath,
    ::testing::Values(PathCase{"UnderTheWindowsFolder", "c:\\windows\\system32\\dwm.exe", true},
                      PathCase{"SiblingThatOnlyBeginsWithTheRootsName", "c:\\windowsold\\app.exe", false},
                      PathCase{"TheWindowsFolderItself", "c:\\windows", false},
                      PathCase{"UnderProgramDataMicrosoft", "c:\\programdata\\microsoft\\windows defender\\x.exe", true},
                      PathCase{"ElsewhereUnderProgramData", "c:\\programdata\\vendor\\x.exe", false},
                      PathCase{"WindowsDefenderFolder", "c:\\program files\\windows defender\\msmpeng.exe", true},
                      PathCase{"WindowsPowerShellFolder", "c:\\program files\\windowspowershell\\x.exe", true},
                      PathCase{"WindowsAppsWithBackslash", "c:\\program files\\windowsapps\\pkg\\app.exe", false},
                      PathCase{"WindowsAppsWithSlash", "c:\\program files\\windowsapps/pkg", false},
                      PathCase{"BareWindowsApps", "c:\\program files\\windowsapps", true},
                      PathCase{"OtherProgramFilesFolder", "c:\\program files\\app\\app.exe", false},
                      PathCase{"ProgramFilesX86PlaysNoPart", "c:\\program files (x86)\\windows nt\\x.exe", false},
                      PathCase{"UserProfile", "c:\\users\\candidate\\app.exe", false}),
    [](const auto& info) { return info.param.name; });

// One input to normalize_image_name and the exact string it must return.
struct NameCase {
    std::string name;
    std::string input;
    std::string normalized;
};

class ImageName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ImageName, Normalizes) { EXPECT_EQ(normalize_image_name(GetParam().input), GetParam().normalized); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageName,
    ::testing::Values(NameCase{"BlanksAndCaseGo", "  Notepad.EXE ", "notepad"},
                      NameCase{"ExeThenMuiLosesBoth", "NOTEPAD.EXE.MUI", "notepad"},
                      NameCase{"MuiThenExeLosesOnlyExe", "notepad.mui.exe", "notepad.mui"},
                      NameCase{"DoubleExeLosesOne", "app.exe.exe", "app.exe"},
                      NameCase{"ExeAloneIsEmpty", ".exe", ""},
                      NameCase{"NoBreakSpaceIsWhiteSpace", "\u00A0Tool.exe\u00A0", "tool"},
                      NameCase{"IdeographicSpaceIsWhiteSpace", "\u3000tool\u2028", "tool"},
                      NameCase{"DottedCapitalIGetsItsCombiningDot", "\u0130NSTALL.EXE", "i\u0307nstall"},
                      NameCase{"FinalSigmaTakesItsFinalForm", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
                      // The whole name is lower-cased before ".exe" goes: the dot does not end the word.
                      NameCase{"SigmaBeforeTheSuffixIsNotFinal", "\u03A3\u039F\u03A3.EXE", "\u03C3\u03BF\u03C3"},
                      NameCase{"FullWidthLettersLowerCase", "\uFF21\uFF22.EXE", "\uFF41\uFF42"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orlix
