// The lines of the windowed-process script.

#include <gtest/gtest.h>

#include "printers.h"
#include "process_line.h"

namespace orlix {
namespace {

struct LineCase {
    std::string name;
    std::string line;
    std::optional<ProcessRow> row;
};

class ProcessLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProcessLine, Parses) { EXPECT_EQ(parse_process_line(GetParam().line), GetParam().row); }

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
    const auto rows = parse_process_rows("1|b|B|\r\ngarbage\r\n2|a|A|c:\\a.exe\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pid, 1u);
    EXPECT_EQ(rows[1].path, "c:\\a.exe");
}

}  // namespace
}  // namespace orlix
