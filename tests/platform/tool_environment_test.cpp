// The tools' environment, built from what the system says of itself.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/tool_environment.h"

namespace orlix::platform {
namespace {

// Every folder and processor field is set here, so the tests can clear single fields and see which
// names drop out.
ToolEnvironmentSource a_system() {
    ToolEnvironmentSource source;
    source.windows_folder = "C:\\Windows";
    source.system_folder = "C:\\Windows\\system32";
    source.temporary_folder = "C:\\Users\\Ana\\AppData\\Local\\Temp";
    source.profile_folder = "C:\\Users\\Ana";
    source.roaming_app_data = "C:\\Users\\Ana\\AppData\\Roaming";
    source.local_app_data = "C:\\Users\\Ana\\AppData\\Local";
    source.program_data = "C:\\ProgramData";
    source.program_files = "C:\\Program Files";
    source.program_files_x86 = "C:\\Program Files (x86)";
    source.program_files_x64 = "C:\\Program Files";
    source.processor_architecture = 9;
    source.processor_count = 8;
    source.processor_level = 6;
    // The revision is expected back as lower-case hex without a prefix, so 0x9e0a gives "9e0a".
    // The processor count and level come back in decimal.
    source.processor_revision = 0x9e0a;
    return source;
}

TEST(ToolEnvironment, HoldsTheSystemsOwnValuesInTheOrderOfAnEnvironmentBlock) {
    // Entries run in name order ignoring case: Path comes before PATHEXT, and PROCESSOR_REVISION
    // before ProgramData. ComSpec and Path are built from the system and Windows folders.
    // SystemDrive appears although no field holds it. TEMP and TMP share the temporary folder.
    const EnvironmentVariables expected = {
        {"ALLUSERSPROFILE", "C:\\ProgramData"},
        {"APPDATA", "C:\\Users\\Ana\\AppData\\Roaming"},
        {"ComSpec", "C:\\Windows\\system32\\cmd.exe"},
        {"LOCALAPPDATA", "C:\\Users\\Ana\\AppData\\Local"},
        {"NUMBER_OF_PROCESSORS", "8"},
        {"Path",
         "C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem;"
         "C:\\Windows\\system32\\WindowsPowerShell\\v1.0"},
        {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"PROCESSOR_ARCHITECTURE", "AMD64"},
        {"PROCESSOR_LEVEL", "6"},
        {"PROCESSOR_REVISION", "9e0a"},
        {"ProgramData", "C:\\ProgramData"},
        {"ProgramFiles", "C:\\Program Files"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"ProgramW6432", "C:\\Program Files"},
        {"SystemDrive", "C:"},
        {"SystemRoot", "C:\\Windows"},
        {"TEMP", "C:\\Users\\Ana\\AppData\\Local\\Temp"},
        {"TMP", "C:\\Users\\Ana\\AppData\\Local\\Temp"},
        {"USERPROFILE", "C:\\Users\\Ana"},
        {"windir", "C:\\Windows"},
    };
    EXPECT_EQ(tool_environment(a_system()), expected);
}

TEST(ToolEnvironment, LeavesOutWhatTheSystemDidNotGive) {
    // This test clears two folders, sets the architecture to 0xffff and sets the count to zero.
    ToolEnvironmentSource source = a_system();
    source.program_files_x64.clear();
    source.temporary_folder.clear();
    source.processor_architecture = 0xffff;
    source.processor_count = 0;
    std::set<std::string> names;
    for (const auto& [name, value] : tool_environment(source)) names.insert(name);
    // These seven names must be gone. PROCESSOR_LEVEL and PROCESSOR_REVISION are among them even
    // though their fields keep the values from a_system.
    for (const char* missing : {"ProgramW6432", "TEMP", "TMP", "PROCESSOR_ARCHITECTURE", "NUMBER_OF_PROCESSORS",
                                "PROCESSOR_LEVEL", "PROCESSOR_REVISION"})
        EXPECT_FALSE(names.contains(missing)) << missing;
    // The full set holds 20 names, so 20 minus the 7 dropped leaves 13.
    EXPECT_EQ(names.size(), 13u);
}

TEST(ToolEnvironment, BlockIsNameEqualsValueEndedByNulsAndOneMore) {
    using namespace std::string_literals;
    const std::u16string block = environment_block({{"A", "1"}, {"SystemRoot", "C:\\Windows"}, {"Ü", "é"}});
    // The s suffix keeps the embedded NULs, because a bare literal would end the string at the
    // first one. Each pair is written as name=value followed by a NUL, in the given order, and one
    // more NUL closes the block. Non-ASCII letters come out as UTF-16.
    EXPECT_EQ(block, u"A=1\0SystemRoot=C:\\Windows\0Ü=é\0\0"s);
    // An empty list still gives two NULs, so the block is never empty.
    EXPECT_EQ(environment_block({}), u"\0\0"s);
}

}  // namespace
}  // namespace orlix::platform
