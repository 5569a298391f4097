// Reading the service script's lines and the signer script's lines.

#include <gtest/gtest.h>

#include "service_rows.h"
#include "service_signers.h"

namespace orlix {
namespace {

// One path and the last component windows_file_name must return for it.
struct FileNameCase {
    const char* path;
    const char* file_name;
};

class WindowsFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(WindowsFileName, IsTheLastComponent) { EXPECT_EQ(windows_file_name(GetParam().path), GetParam().file_name); }

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsFileName,
    ::testing::Values(FileNameCase{"c:\\windows\\system32\\svchost.exe", "svchost.exe"},
                      FileNameCase{"c:/program files/tool/Tool.EXE", "Tool.EXE"},
                      FileNameCase{"c:\\tools\\agent\\", "agent"}, FileNameCase{"c:\\tools\\.\\", "tools"},
                      FileNameCase{"agent.exe", "agent.exe"}, FileNameCase{"c:agent.exe", "agent.exe"},
                      FileNameCase{"c:", ""}, FileNameCase{"c:\\", ""}, FileNameCase{"\\", ""},
                      FileNameCase{"c:\\tools\\..", ""}, FileNameCase{"\\\\server\\share", ""},
                      FileNameCase{"\\\\server\\share\\agent.exe", "agent.exe"},
                      FileNameCase{"\\\\?\\c:\\tools\\agent.exe", "agent.exe"}, FileNameCase{"", ""}));

TEST(ServiceRows, EachUsableLineGivesOneRowInOutputOrder) {
    const auto rows = parse_service_rows(
        "  cheatsvc|Cheat Helper| c:\\program files\\cheat\\CheatSvc.exe \r\n"
        "noname||c:\\tools\\noname.exe\n"
        "twofields|Only Two\n"
        "|No Name|c:\\x.exe\n"
        "extra|Extra|c:\\extra.exe|ignored|too\n"
        "\n"
        "nopath|No Path|");
    // Fields are trimmed. Lines with fewer than three fields or an empty name are dropped, and
    // fields past the third are ignored. An empty display name takes the service name. The fourth
    // member is the lower-cased file name, empty when the path is.
    EXPECT_EQ(rows, (std::vector<ServiceRow>{
                        {"cheatsvc", "Cheat Helper", "c:\\program files\\cheat\\CheatSvc.exe", "cheatsvc.exe"},
                        {"noname", "noname", "c:\\tools\\noname.exe", "noname.exe"},
                        {"extra", "Extra", "c:\\extra.exe", "extra.exe"},
                        {"nopath", "No Path", "", ""},
                    }));
}

TEST(SignerOutput, ReadsEachAskedPathAndLeavesTheRestUnsigned) {
    const std::vector<std::string> asked{"c:\\a.exe", "c:\\b.exe", "c:\\c.exe", "c:\\d.exe"};
    // Each line holds a path, a signed flag and a publisher, separated by tabs. The flag is read
    // without regard to case and the publisher is trimmed. A later line for the same path replaces
    // an earlier one, unasked paths are dropped, and an asked path with no flag stays unsigned.
    const auto signers = read_signer_output(
        "c:\\a.exe\tTrue\t  Microsoft Corporation \r\n"
        "c:\\b.exe\tTRUE\n"
        "c:\\c.exe\tFalse\t\n"
        "c:\\c.exe\ttrue\tLater Line Ltd\n"
        "c:\\other.exe\tTrue\tNot Asked\n"
        "c:\\d.exe\n",
        asked);
    EXPECT_EQ(signers, (SignerMap{{"c:\\a.exe", {true, "Microsoft Corporation"}},
                                  {"c:\\b.exe", {true, ""}},
                                  {"c:\\c.exe", {true, "Later Line Ltd"}},
                                  {"c:\\d.exe", {false, ""}}}));
}

TEST(SignerOutput, APathIsMatchedByItsExactText) {
    const auto signers = read_signer_output(" c:\\a.exe\tTrue\tX\nC:\\A.EXE\tTrue\tY\n", {"c:\\a.exe"});
    // Neither line matches: a leading blank or different letter case makes a different path, so
    // the asked path stays unsigned.
    EXPECT_EQ(signers, (SignerMap{{"c:\\a.exe", {false, ""}}}));
}

}  // namespace
}  // namespace orlix
