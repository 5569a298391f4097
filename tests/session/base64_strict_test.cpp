/*
 * Table-driven tests of decode_base64_strict. Each case gives an input and either the decoded
 * bytes or the exact error text, both compared as one string. The cases cover missing, short and
 * excess padding, nonzero leftover bits, and lengths that are not a multiple of four. They also
 * cover characters outside the standard alphabet: URL-safe symbols, spaces, line feeds, a data-URL
 * prefix and a non-ASCII byte. Error texts give the byte value and offset of the first bad symbol,
 * such as 61 for "=" and 10 for a line feed.
 */
#include "session/base64_strict.h"

#include <gtest/gtest.h>

namespace orlix::session {
namespace {

// `ok` decides whether `expected` is the decoded bytes or the error text.
struct Case {
    const char* name;
    std::string input;
    bool ok;
    std::string expected;  // the bytes, or the error text
};

// gtest prints the case name instead of the raw input, which may hold unprintable bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Base64StrictTest : public testing::TestWithParam<Case> {};

TEST_P(Base64StrictTest, DecodesOrNamesTheFault) {
    const Case& c = GetParam();
    auto decoded = decode_base64_strict(c.input);
    // A wrong success flag stops the case here and prints what came back, so the next line never
    // compares a value against an error text.
    ASSERT_EQ(decoded.ok(), c.ok) << (decoded.ok() ? *decoded : decoded.error());
    EXPECT_EQ(decoded.ok() ? *decoded : decoded.error(), c.expected);
}

// Trace "QR==": Q is 16 and R is 17, and 16 << 2 | 17 >> 4 gives 65, "A". R leaves low bits 0001,
// which strict decoding refuses, so the case expects "Invalid last symbol 82".
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64StrictTest,
    testing::Values(
        Case{"Empty", "", true, ""},
        Case{"OnePadded", "QUI=", true, "AB"},
        Case{"TwoPadded", "QQ==", true, "A"},
        Case{"FullGroups", "QUJDREVG", true, "ABCDEF"},
        Case{"AllSymbols", "+/+/", true, "\xfb\xff\xbf"},
        Case{"LongerThanOneChunk", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5eg==", true,
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        Case{"MissingPadding", "QUI", false, "Invalid padding"},
        Case{"TooMuchPadding", "QUI==", false, "Invalid symbol 61, offset 3."},
        Case{"PaddingAfterOneSymbol", "Q===", false, "Invalid symbol 61, offset 1."},
        Case{"ShortPadding", "QQ=", false, "Invalid padding"},
        Case{"SymbolAfterPadding", "QQ=A", false, "Invalid symbol 61, offset 2."},
        Case{"PaddingInTheMiddle", "QQ==QUI=", false, "Invalid symbol 61, offset 2."},
        Case{"TrailingBits", "QR==", false, "Invalid last symbol 82, offset 1."},
        Case{"TrailingBitsOfThree", "QUJ=", false, "Invalid last symbol 74, offset 2."},
        Case{"OneSymbolLeftOver", "QUJDR", false, "Invalid input length: 5"},
        Case{"SingleSymbol", "Q", false, "Invalid input length: 1"},
        Case{"DataUrlPrefix", "data:image/jpeg;base64,QUI=", false, "Invalid symbol 58, offset 4."},
        Case{"EmbeddedLineFeed", "QUJD\nQUI=", false, "Invalid symbol 10, offset 4."},
        Case{"TrailingLineFeed", "QUJD\n", false, "Invalid symbol 10, offset 4."},
        Case{"Space", "QU I=", false, "Invalid symbol 32, offset 2."},
        Case{"UrlSafeSymbol", "-_8=", false, "Invalid symbol 45, offset 0."},
        Case{"HighByte", "QU\xc3\xa9", false, "Invalid symbol 195, offset 2."}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlix::session
