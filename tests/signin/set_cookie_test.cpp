/*
 * Tests reading Set-Cookie headers in three steps: collecting their values from a header list,
 * parsing one value into a name, a value and attributes, and choosing the cookie that carries the
 * token. Table cases run as gtest value-parameterized suites. The PrintTo overloads name each row
 * in failure output by its input text or label.
 */
#include "signin/set_cookie.h"

#include <gtest/gtest.h>

#include <limits>

namespace orlix {
namespace {

TEST(CollectSetCookieValues, KeepsSetCookieValuesInOrderWithTabAndPrintableAsciiOnly) {
    const HeaderList headers = {
        {"Content-Type", "text/plain"},
        {"Set-Cookie", "a=1; Path=/"},
        {"set-cookie", "b=caf\xC3\xA9"},
        {"SET-COOKIE", "c=\t2"},
        {"Set-Cookie", std::string("d=3\0", 4)},
        {"Set-Cookie", "e=~"},
        {"Set-Cookie", "f=\x7F"},
        {"X-Set-Cookie", "g=4"},
    };
    // Header names match in any case, but X-Set-Cookie does not match. A value with a NUL, a DEL
    // or a non-ASCII byte (the UTF-8 é) is dropped whole, while a tab and "~" pass. So three of
    // the eight headers survive, in input order.
    EXPECT_EQ(collect_set_cookie_values(headers), (std::vector<std::string>{"a=1; Path=/", "c=\t2", "e=~"}));
}

struct ParseCase {
    const char* text;
    const char* error;  // empty when it parses
    const char* name;
    const char* value;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.text; }

class ParseSetCookie : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSetCookie, ReadsTheNameValuePairOrGivesTheReason) {
    const auto& c = GetParam();
    auto cookie = parse_set_cookie(c.text);
    // Tests only the first character, so an empty error string selects the branch where parsing
    // must succeed.
    if (*c.error) {
        ASSERT_FALSE(cookie.ok());
        EXPECT_EQ(cookie.error(), c.error);
        return;
    }
    ASSERT_TRUE(cookie.ok()) << cookie.error();
    EXPECT_EQ(cookie->name, c.name);
    EXPECT_EQ(cookie->value, c.value);
}

// Rows show that whitespace around the name and the value is trimmed and quotes are kept. The
// value splits only at the first "=". A first segment without "=" is rejected even when a later
// segment has one.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSetCookie,
    testing::Values(ParseCase{"jwt=abc.def", "", "jwt", "abc.def"},
                    ParseCase{" spaced = out ; Path=/", "", "spaced", "out"},
                    ParseCase{"quoted=\"q\"", "", "quoted", "\"q\""},
                    ParseCase{"empty=", "", "empty", ""},
                    ParseCase{"a=b=c", "", "a", "b=c"},
                    ParseCase{"=value", "the cookie's name is empty", "", ""},
                    ParseCase{"  =value", "the cookie's name is empty", "", ""},
                    ParseCase{"novalue", "the cookie is missing a name/value pair", "", ""},
                    ParseCase{"novalue; a=b", "the cookie is missing a name/value pair", "", ""},
                    ParseCase{"", "the cookie is missing a name/value pair", "", ""}));

// Attribute names and the SameSite value match in any case. The domain keeps both leading dots, a
// flag given a value such as HttpOnly=yes still counts, and an unknown attribute is ignored
// without failing the parse.
TEST(ParseSetCookie, ReadsTheAttributesWhateverTheirCase) {
    auto cookie = parse_set_cookie(
        "s=1; DOMAIN=..example.org; path=/app; SameSite=STRICT; secure; HttpOnly=yes; "
        "Expires=Wed, 21 Oct 2037 07:28:00 GMT; Max-Age=60; Unknown=1");
    ASSERT_TRUE(cookie.ok());
    EXPECT_EQ(cookie->domain, "..example.org");
    EXPECT_EQ(cookie->path, "/app");
    EXPECT_EQ(cookie->same_site, SameSite::Strict);
    EXPECT_TRUE(cookie->secure);
    EXPECT_TRUE(cookie->http_only);
    EXPECT_EQ(cookie->expires, "Wed, 21 Oct 2037 07:28:00 GMT");
    EXPECT_EQ(cookie->max_age_seconds, 60);
}

struct MaxAgeCase {
    const char* attribute;
    std::optional<std::int64_t> seconds;
};

void PrintTo(const MaxAgeCase& c, std::ostream* out) { *out << c.attribute; }

class MaxAge : public testing::TestWithParam<MaxAgeCase> {};

TEST_P(MaxAge, ReadsDigitsWithNegativeAsZeroAndOverflowAsTheMaximum) {
    auto cookie = parse_set_cookie(std::string("a=b; ") + GetParam().attribute);
    ASSERT_TRUE(cookie.ok());
    EXPECT_EQ(cookie->max_age_seconds, GetParam().seconds);
}

// A negative count becomes 0, and a digit string past the int64 range saturates to its maximum. A
// fraction, an empty value or a missing "=" leaves max_age_seconds empty without failing the
// parse.
INSTANTIATE_TEST_SUITE_P(Table, MaxAge,
                         testing::Values(MaxAgeCase{"Max-Age=0", 0}, MaxAgeCase{"Max-Age=-5", 0},
                                         MaxAgeCase{"max-age=86400", 86400},
                                         MaxAgeCase{"Max-Age=99999999999999999999999",
                                                    std::numeric_limits<std::int64_t>::max()},
                                         MaxAgeCase{"Max-Age=1.5", std::nullopt},
                                         MaxAgeCase{"Max-Age=", std::nullopt},
                                         MaxAgeCase{"Max-Age", std::nullopt}));

// Neither bad attribute rejects the cookie; each only leaves its field unset.
TEST(ParseSetCookie, AnUnknownSameSiteValueCountsAsAbsentAndAnEmptyDomainIsIgnored) {
    auto cookie = parse_set_cookie("a=b; SameSite=weird; Domain=");
    ASSERT_TRUE(cookie.ok());
    EXPECT_FALSE(cookie->same_site.has_value());
    EXPECT_FALSE(cookie->domain.has_value());
}

struct ChoiceCase {
    const char* name;
    std::vector<std::string> values;
    const char* chosen;  // value of the chosen cookie, nullptr for none
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class TokenChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(TokenChoice, PrefersJwtInAnyCaseThenASingleCookie) {
    const auto cookies = parse_set_cookies(GetParam().values);
    const SetCookie* chosen = choose_token_cookie(cookies);
    if (!GetParam().chosen) {
        EXPECT_EQ(chosen, nullptr);
    } else {
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->value, GetParam().chosen);
    }
}

// jwt matches in any case, and the first one wins even when another cookie comes first. Without
// one, a lone cookie is chosen, and two give none. Unparseable values drop out before the count,
// so "broken" plus one good cookie still chooses that one. The last argument names each test after
// its row.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenChoice,
    testing::Values(ChoiceCase{"jwt_and_session", {"session=s", "JWT=t"}, "t"},
                    ChoiceCase{"first_jwt_wins", {"Jwt=first", "jwt=second"}, "first"},
                    ChoiceCase{"session_alone", {"session=s"}, "s"},
                    ChoiceCase{"two_other_names", {"a=1", "b=2"}, nullptr},
                    ChoiceCase{"jwt_prefix_is_not_jwt", {"jwtx=1", "b=2"}, nullptr},
                    ChoiceCase{"unparseable_left_out", {"broken", "only=1"}, "1"},
                    ChoiceCase{"nothing_parses", {"broken", "=x"}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orlix
