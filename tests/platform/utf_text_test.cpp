// The text rules that need no Unicode tables: UTF conversions, ASCII case,
// byte order and lines. Built for every platform.

#include <gtest/gtest.h>

#include "text/text.h"
#include "text_case.h"

namespace orlix::text {
namespace {

class LossyUtf8 : public ::testing::TestWithParam<Case> {};

TEST_P(LossyUtf8, ReplacesEachMaximalInvalidSubsequence) {
    EXPECT_EQ(decode_utf8_lossy(GetParam().input), GetParam().expected);
}

// Each ill-formed stretch gives one U+FFFD. "\xe2\x82" is a cut-short three-byte sequence and
// yields one. "\xed\xa0\x80" yields three, because A0 cannot follow ED, so each byte stands alone.
// In "\xc3\x28" the '(' is not a continuation byte and is kept. An existing U+FFFD passes through
// unchanged.
INSTANTIATE_TEST_SUITE_P(Table, LossyUtf8,
                         ::testing::Values(Case{"plain \u20AC text", "plain \u20AC text"},
                                           Case{"\xff", "\uFFFD"},
                                           Case{"\xc3\x28", "\uFFFD("},
                                           Case{"\xe2\x82", "\uFFFD"},
                                           Case{"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
                                           Case{"\xf0\x9f\x98", "\uFFFD"},
                                           Case{"\xf0\x9f\x98\x80", "\U0001F600"},
                                           Case{"kept \uFFFD", "kept \uFFFD"}));

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    // The literal is split after \xD800 so the hex escape does not swallow the following 'b'.
    EXPECT_EQ(decode_utf16_lossy(u"a\xD800" u"b"), "a\uFFFDb");
    EXPECT_EQ(decode_utf16_lossy(u"\xDC00"), "\uFFFD");
    EXPECT_EQ(decode_utf16_lossy(u"\U0001F600"), "\U0001F600");
    EXPECT_EQ(encode_utf16("Orlix \u00E9\U0001F600"), u"Orlix \u00E9\U0001F600");
}

// Only ASCII letters fold, so É and é stay different. Lengths must match exactly, and a needle
// longer than the text is never contained in it.
TEST(AsciiCase, OnlyAsciiLettersMatchAcrossCase) {
    EXPECT_TRUE(equals_ignore_ascii_case("True", "TRUE"));
    EXPECT_TRUE(equals_ignore_ascii_case("true", "tRuE"));
    EXPECT_FALSE(equals_ignore_ascii_case("true ", "true"));
    EXPECT_FALSE(equals_ignore_ascii_case("\u00C9", "\u00E9"));
    EXPECT_TRUE(contains_ignore_ascii_case("Output: TRUE\r\n", "true"));
    EXPECT_FALSE(contains_ignore_ascii_case("tru", "true"));
}

TEST(SortByBytes, CapitalsAndPrefixesComeFirst) {
    std::vector<std::string> names = {"teamviewer.exe", "alpha.exe", "\u00E9t\u00E9.exe", "Zeta.exe",
                                      "TeamViewer.exe", "Team",      "teamviewer.exe"};
    // Duplicates collapse to one. Byte order puts capitals before lower case and a prefix before
    // longer names that begin with it. UTF-8 lead bytes are above 0x7F, so they sort after all
    // ASCII.
    sort_unique_by_bytes(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Team", "TeamViewer.exe", "Zeta.exe", "alpha.exe", "teamviewer.exe",
                                               "\u00E9t\u00E9.exe"}));
}

TEST(SplitLines, DropsOnlyTheCarriageReturnBeforeALineFeed) {
    using Lines = std::vector<std::string_view>;
    // A trailing LF ends the last line without adding an empty one, so "\n\n" gives two empty
    // lines and not three.
    EXPECT_EQ(split_lines("a\r\nb\nc"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(split_lines("a\n"), (Lines{"a"}));
    EXPECT_EQ(split_lines("\n\n"), (Lines{"", ""}));
    // A CR that is not directly before an LF stays in the line, as "a\r\r\n" and "tail\r" show. An
    // empty input gives no lines.
    EXPECT_EQ(split_lines("a\r\r\n"), (Lines{"a\r"}));
    EXPECT_EQ(split_lines("tail\r"), (Lines{"tail\r"}));
    EXPECT_TRUE(split_lines("").empty());
}

}  // namespace
}  // namespace orlix::text
