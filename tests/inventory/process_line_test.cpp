// The lines of the windowed-process script.

#include <gtest/gtest.h>

#include "printers.h"
#include "process_line.h"

namespace orlix {
namespace {

// One named line paired with the row it should parse to, or nullopt when the line is unusable.
struct LineCase {
    std::string name;
    std::string line;
    std::optional<ProcessRow> row;
};

class ProcessLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProcessLine, Parses) { EXPECT_EQ(parse_process_line(GetParam().line), GetParam().row); }

// Builds the expected row from image name, display, pid and path.
ProcessRow row(std::string image, std::string display, std::uint32_t pid, std::optional<std::string> path) {
    return ProcessRow{std::move(image), std::move(display), pid, std::move(path)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessLine,
    ::testing::Values(
        LineCase{"FullLine", "1234|Editor|Text Editor|C:\\Program Files\\Editor\\Editor.exe",
                 row("Editor.exe", "Text Editor", 1234, "c:\\program files\\editor\\editor.exe")},
        LineCase{"IdAndNameOnly", "77|notepad", row("notepad.exe", "notepad", 77, std::nullopt)},
        LineCase{"EmptyDisplayFallsBackToTheName", " 5 | App |  | ", row("App.exe", "App", 5, std::nullopt)},
        LineCase{"PlusSignedId", "+42|App|App|", row("App.exe", "App", 42, std::nullopt)},
        LineCase{"LargestId", "4294967295|App", row("App.exe", "App", 4294967295u, std::nullopt)},
        LineCase{"LongPathPrefixGoes", "9|foo|Foo|\\\\?\\C:\\Windows\\System32\\foo.exe",
                 row("foo.exe", "Foo", 9, "c:\\windows\\system32\\foo.exe")},
        LineCase{"BarInTheLastFieldStaysInThePath", "9|x|Desc|c:\\a|b",
                 row("x.exe", "Desc", 9, "c:\\a|b")},
        LineCase{"BarInADescriptionMovesItsTailIntoThePath", "9|x|Half|Other|c:\\x.exe",
                 row("x.exe", "Half", 9, "other|c:\\x.exe")},
        LineCase{"UnicodeBlanksAreTrimmed", "\u00A012\u00A0|\u2003App\u2003|Name\u3000|\u00A0C:\\A.EXE\u00A0",
                 row("App.exe", "Name", 12, "c:\\a.exe")},
        LineCase{"NoBarIsUnusable", "1234", std::nullopt},
        LineCase{"EmptyNameIsUnusable", "12| |Desc|c:\\x.exe", std::nullopt},
        LineCase{"NegativeIdIsUnusable", "-1|App", std::nullopt},
        LineCase{"TooLargeIdIsUnusable", "4294967296|App", std::nullopt},
        LineCase{"IdWithALetterIsUnusable", "12a|App", std::nullopt},
        LineCase{"SignAloneIsUnusable", "+|App", std::nullopt},
        LineCase{"DoubleSignIsUnusable", "++1|App", std::nullopt},
        LineCase{"EmptyLineIsUnusable", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ProcessRows, KeepsUsableLinesInOutputOrderAcrossCrLf) {
    // The trailing CRLF leaves an empty last line, which is dropped just like the garbage line;
    // the two usable rows keep their order.
    const auto rows = parse_process_rows("1|b|B|\r\ngarbage\r\n2|a|A|c:\\a.exe\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pid, 1u);
    EXPECT_EQ(rows[1].path, "c:\\a.exe");
}

struct TablePathCase {
    std::string name;
    ProcessRow row;
    std::optional<std::string> table_path;  // what the process table holds for pid 42
    std::optional<std::string> path;        // the row's path afterwards
};

class PathFromProcessTable : public ::testing::TestWithParam<TablePathCase> {};

TEST_P(PathFromProcessTable, FillsOnlyAMissingPath) {
    // pid 7 belongs to another process, so only the table entry whose pid matches the row's pid
    // may be used.
    const std::vector<platform::ProcessInfo> table = {{7, "other.exe", "C:\\Other\\other.exe"},
                                                      {42, "explorer.exe", GetParam().table_path}};
    const auto rows = with_paths_from_process_table({GetParam().row}, table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathFromProcessTable,
    ::testing::Values(
        TablePathCase{"ElevatedProcessGetsItsPath", row("explorer.exe", "explorer", 42, std::nullopt),
                      "C:\\Users\\Candidate\\Explorer.EXE", "c:\\users\\candidate\\explorer.exe"},
        TablePathCase{"LongPathPrefixGoes", row("explorer.exe", "explorer", 42, std::nullopt),
                      "\\\\?\\C:\\Windows\\explorer.exe", "c:\\windows\\explorer.exe"},
        TablePathCase{"ThePathTheScriptGaveStays", row("explorer.exe", "explorer", 42, "c:\\windows\\explorer.exe"),
                      "C:\\Elsewhere\\explorer.exe", "c:\\windows\\explorer.exe"},
        TablePathCase{"ATableWithoutPathLeavesNone", row("explorer.exe", "explorer", 42, std::nullopt), std::nullopt,
                      std::nullopt},
        TablePathCase{"AnEmptyTablePathIsNone", row("explorer.exe", "explorer", 42, std::nullopt), " ", std::nullopt},
        TablePathCase{"APidNotInTheTableLeavesNone", row("explorer.exe", "explorer", 43, std::nullopt),
                      "C:\\Windows\\explorer.exe", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orlix
