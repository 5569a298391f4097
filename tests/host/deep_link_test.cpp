/*
 * Checks how auth codes are taken from deep links: from a JSON payload of link strings, from the
 * command line, and from form-encoded query text.
 */
#include "deep_link.h"

#include <gtest/gtest.h>

namespace orlix {
namespace {

using Codes = std::vector<std::string>;

TEST(DeepLink, CodesFromPayload) {
    struct Case {
        const char* payload;
        Codes codes;
    };
    const Case cases[] = {
        {R"(["orlix-halvane://auth-complete?code=a%20b+c"])", {"a b c"}},
        {R"(["orlix-halvane://auth-complete"])", {""}},
        {R"(["orlix-halvane://auth-complete?code=first&code=second"])", {"first"}},
        {R"(["orlix-halvane://auth-complete?other=1&code=x"])", {"x"}},
        {R"(["orlix-halvane://elsewhere?code=x"])", {}},
        {R"(["https://auth-complete/?code=x"])", {}},
        {R"("orlix-halvane://auth-complete?code=x")", {}},
        {R"(["orlix-halvane://auth-complete?code=1", "orlix-halvane://auth-complete?code=2"])", {"1", "2"}},
        {R"(["not a url", "orlix-halvane://auth-complete?code=ok"])", {"ok"}},
        {R"([1, "orlix-halvane://auth-complete?code=x"])", {}},
        {R"(not json)", {}},
    };
    // Each link with the right scheme and host gives its first code value, or an empty value when
    // it has no code. Other links are skipped. A payload that is not an array of strings, or not
    // JSON at all, gives no codes.
    for (const auto& c : cases) EXPECT_EQ(auth_codes_from_payload(c.payload), c.codes) << c.payload;
}

TEST(DeepLink, StartUrlNeedsExactlyOneArgumentOfTheScheme) {
    const QString link = "orlix-halvane://auth-complete?code=abc";
    // Only a command line of the program plus exactly one link of the scheme yields a link.
    EXPECT_EQ(deep_link_from_command_line({"app", link}), link.toStdString());
    EXPECT_FALSE(deep_link_from_command_line({"app", link, "--other"}).has_value());
    EXPECT_FALSE(deep_link_from_command_line({"app"}).has_value());
    EXPECT_FALSE(deep_link_from_command_line({"app", "https://auth-complete/?code=abc"}).has_value());
}

TEST(DeepLink, FormValuesDecodePlusAndPercent) {
    EXPECT_EQ(first_form_value("code=a%2Bb+c%26", "code"), "a+b c&");
    // The key is decoded before comparison, so a percent-escaped key still matches.
    EXPECT_EQ(first_form_value("c%6Fde=x", "code"), "x");
    // A key with no "=" gives an empty value, and so does empty text.
    EXPECT_EQ(first_form_value("code", "code"), "");
    EXPECT_EQ(first_form_value("", "code"), "");
}

}  // namespace
}  // namespace orlix
