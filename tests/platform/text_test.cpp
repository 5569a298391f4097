/*
 * Checks the text helpers that follow Unicode tables: full lower-casing, trimming and splitting at
 * White_Space characters, and the keys built from executable names. Each parameterised suite
 * passes rows from text_case.h through one function and compares the result with the expected
 * string. Case's PrintTo labels a failing row by its input.
 */
#include <gtest/gtest.h>

#include "text/text.h"
#include "text_case.h"

namespace orlix::text {
namespace {

class LowerCase : public ::testing::TestWithParam<Case> {};

TEST_P(LowerCase, MapsFullUnicode) { EXPECT_EQ(to_lower(GetParam().input), GetParam().expected); }

// These rows are where full lower-casing differs from mapping one code point to one: a capital can
// become two code points, and sigma depends on its neighbours. An invalid byte comes out as U+FFFD
// instead of passing through.
INSTANTIATE_TEST_SUITE_P(Table, LowerCase,
                         ::testing::Values(Case{"TeamViewer.EXE", "teamviewer.exe"},
                                           // Dotted capital I lower-cases to i and a combining dot.
                                           Case{"\u0130", "i\u0307"},
                                           Case{"\u0130STANBUL.EXE", "i\u0307stanbul.exe"},
                                           // Sigma is final at the end of a word, not alone or inside one.
                                           Case{"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
                                           Case{"\u03A3", "\u03C3"},
                                           Case{"\u03A3\u0391", "\u03C3\u03B1"},
                                           Case{"\u1E9E", "\u00DF"},
                                           Case{"\u00C9COLE", "\u00E9cole"},
                                           Case{"bad \xff byte", "bad \uFFFD byte"},
                                           Case{"", ""}));

class Trim : public ::testing::TestWithParam<Case> {};

// Only the two ends are stripped.
TEST_P(Trim, StripsUnicodeWhiteSpace) { EXPECT_EQ(trim(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, Trim,
                         ::testing::Values(Case{"\u00A0 abc \u00A0", "abc"},
                                           Case{"\t\r\n x y \r\n", "x y"},
                                           Case{"\u3000\u2028value\u2029\u0085", "value"},
                                           Case{"\u202Fa\u00A0b\u205F", "a\u00A0b"},
                                           // Zero-width space and BOM are not White_Space.
                                           Case{"\u200Bx\uFEFF", "\u200Bx\uFEFF"},
                                           Case{" \u00A0 ", ""},
                                           Case{"", ""}));

TEST(SplitWhiteSpace, SplitsAtRunsOfAnyWhiteSpace) {
    // The no-break space and the trailing CR LF also separate pieces. Runs at the start, at the
    // end and in the middle give no empty pieces, so there are exactly three.
    const auto pieces = split_white_space("  EnableClipboardHistory \u00A0 REG_DWORD\t0x1 \r\n");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "EnableClipboardHistory");
    EXPECT_EQ(pieces[1], "REG_DWORD");
    EXPECT_EQ(pieces[2], "0x1");
    // A text of White_Space characters alone gives no pieces at all, not one empty piece.
    EXPECT_TRUE(split_white_space(" \u3000 ").empty());
}

// executable_match_key lower-cases the name and adds ".exe" only when the name does not already
// end in it, in any case, so an upper-case ".EXE" name gains no second suffix. with_exe_suffix
// always appends and keeps the case.
TEST(ExecutableNames, AreLowerCasedWithExeAppended) {
    EXPECT_EQ(executable_match_key("NVDA"), "nvda.exe");
    EXPECT_EQ(executable_match_key("NVDA.EXE"), "nvda.exe");
    EXPECT_EQ(executable_match_key("setup.exe"), "setup.exe");
    EXPECT_EQ(with_exe_suffix("App.EXE"), "App.EXE.exe");
}

}  // namespace
}  // namespace orlix::text
