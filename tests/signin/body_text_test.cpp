/*
 * Table-driven tests for decode_body_text, which turns a response body into UTF-8 text. A byte
 * order mark decides the encoding first, then the charset parameter of the Content-Type, and UTF-8
 * is the default. charset_of, which extracts that parameter, is also tested.
 */
#include "signin/body_text.h"

#include <gtest/gtest.h>

namespace orlix {
namespace {

struct DecodeCase {
    const char* name;
    std::string body;
    const char* content_type;
    const char* text;
};

// gtest prints a case by its name in failure messages.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeBody : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBody, GivesUtf8Text) {
    const auto& c = GetParam();
    EXPECT_EQ(decode_body_text(c.body, c.content_type), c.text);
}

// Each case's name becomes the test name; malformed bytes turn into the three-byte replacement
// character, and an unknown label falls back to UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeBody,
    testing::Values(
        DecodeCase{"utf8_by_default", "caf\xC3\xA9", "application/json", "caf\xC3\xA9"},
        DecodeCase{"no_header", "plain", "", "plain"},
        DecodeCase{"latin1_label", "caf\xE9", "application/json; charset=ISO-8859-1", "caf\xC3\xA9"},
        DecodeCase{"quoted_label", "caf\xE9", "text/plain; format=x; charset=\"windows-1252\"", "caf\xC3\xA9"},
        DecodeCase{"utf8_bom_beats_header", "\xEF\xBB\xBF" "caf\xC3\xA9", "text/plain; charset=iso-8859-1",
                   "caf\xC3\xA9"},
        DecodeCase{"utf16be_bom", std::string("\xFE\xFF\x00h\x00i", 6), "", "hi"},
        DecodeCase{"malformed_utf8", "a\xFF" "b", "", "a\xEF\xBF\xBD" "b"},
        DecodeCase{"unknown_label_reads_utf8", "caf\xC3\xA9", "text/plain; charset=no-such-thing", "caf\xC3\xA9"},
        DecodeCase{"empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CharsetOf, FindsTheParameterInAnyCase) {
    EXPECT_EQ(charset_of("application/json; Charset=UTF-8"), "utf-8");
    EXPECT_EQ(charset_of("application/json"), "");
    // The parameter name matches in any case, but charsetx does not count as charset; spaces
    // around = and after the value are trimmed, and the value comes back lower-cased.
    EXPECT_EQ(charset_of("text/plain; charsetx=a; charset = b "), "b");
}

}  // namespace
}  // namespace orlix
