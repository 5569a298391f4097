/*
 * Tests cookie_for_injection, which turns a Set-Cookie header value into either a QNetworkCookie
 * for the web view or an InjectionRefusal. It also tests cookie_expiry_seconds, which chooses a
 * cookie's expiry. With no Domain the web host is used, and one leading dot is dropped from a
 * Domain. A Domain of a lone dot falls back to the host, and Path defaults to /. Every mapped
 * cookie is Secure and HttpOnly, and SameSite is Lax when it is missing or unknown. Expiry comes
 * from Expires when that parses, otherwise from Max-Age added to the whole seconds of kNow, capped
 * at kLatestCookieExpiry.
 */
#include "app/cookie_injection.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace orlix {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::system_clock;

const QString kWebHost = QStringLiteral("platform.example.test");
// The extra 750 ms shows that expiry uses whole seconds: Max-Age=60 gives 1'800'000'060 exactly.
const Clock::time_point kNow = Clock::time_point(seconds(1'800'000'000)) + std::chrono::milliseconds(750);

struct MappingCase {
    const char* set_cookie;
    const char* domain;
    const char* path;
    QNetworkCookie::SameSite same_site;
    std::optional<qint64> expiry;  // seconds since 1970; none for a session cookie
};

void PrintTo(const MappingCase& c, std::ostream* out) { *out << c.set_cookie; }

class CookieMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(CookieMapping, GivesTheStoredCookie) {
    const auto& c = GetParam();
    auto mapped = cookie_for_injection(c.set_cookie, kWebHost, kNow);
    // On a refusal its reason is printed, so a failing row shows why it was refused.
    ASSERT_TRUE(std::holds_alternative<QNetworkCookie>(mapped)) << std::get<InjectionRefusal>(mapped).reason;
    const auto& cookie = std::get<QNetworkCookie>(mapped);
    EXPECT_EQ(cookie.domain().toStdString(), c.domain);
    EXPECT_EQ(cookie.path().toStdString(), c.path);
    EXPECT_TRUE(cookie.isSecure());
    EXPECT_TRUE(cookie.isHttpOnly());
    EXPECT_EQ(cookie.sameSitePolicy(), c.same_site);
    if (c.expiry) {
        ASSERT_FALSE(cookie.isSessionCookie());
        EXPECT_EQ(cookie.expirationDate().toSecsSinceEpoch(), *c.expiry);
    } else {
        EXPECT_TRUE(cookie.isSessionCookie());
    }
}

using SS = QNetworkCookie::SameSite;

// Domain=..example.test loses only one dot and keeps .example.test, while Domain=. leaves nothing
// and the web host is used.
INSTANTIATE_TEST_SUITE_P(
    Table, CookieMapping,
    testing::Values(
        MappingCase{"jwt=t", "platform.example.test", "/", SS::Lax, std::nullopt},
        MappingCase{"jwt=t; Domain=.example.test; Path=/member", "example.test", "/member", SS::Lax, std::nullopt},
        MappingCase{"jwt=t; Domain=..example.test", ".example.test", "/", SS::Lax, std::nullopt},
        MappingCase{"jwt=t; Domain=example.test", "example.test", "/", SS::Lax, std::nullopt},
        MappingCase{"jwt=t; Domain=.", "platform.example.test", "/", SS::Lax, std::nullopt},
        MappingCase{"s=1; SameSite=Strict", "platform.example.test", "/", SS::Strict, std::nullopt},
        MappingCase{"s=1; SameSite=lax", "platform.example.test", "/", SS::Lax, std::nullopt},
        MappingCase{"s=1; SameSite=None", "platform.example.test", "/", SS::None, std::nullopt},
        MappingCase{"s=1; SameSite=bogus", "platform.example.test", "/", SS::Lax, std::nullopt},
        MappingCase{"s=1; Max-Age=60", "platform.example.test", "/", SS::Lax, 1'800'000'060},
        MappingCase{"s=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "platform.example.test", "/", SS::Lax,
                    2139722880}));

struct ExpiryCase {
    const char* set_cookie;
    std::optional<double> seconds;
};

void PrintTo(const ExpiryCase& c, std::ostream* out) { *out << c.set_cookie; }

class CookieExpiry : public testing::TestWithParam<ExpiryCase> {};

TEST_P(CookieExpiry, ExpiresDecidesOverMaxAge) {
    auto cookie = parse_set_cookie(GetParam().set_cookie);
    ASSERT_TRUE(cookie.ok());
    // The expiry is in seconds since 1970 as a double, or nullopt for a session cookie.
    EXPECT_EQ(cookie_expiry_seconds(*cookie, kNow), GetParam().seconds);
}

// Expires wins over Max-Age in either order; an unparseable Expires is ignored, so Max-Age decides
// or the cookie stays a session cookie; ages of zero or below give the current second; huge or
// overflowing ages are capped.
INSTANTIATE_TEST_SUITE_P(
    Table, CookieExpiry,
    testing::Values(
        ExpiryCase{"a=b", std::nullopt},
        ExpiryCase{"a=b; Max-Age=60", 1'800'000'060.0},
        ExpiryCase{"a=b; Max-Age=0", 1'800'000'000.0},
        ExpiryCase{"a=b; Max-Age=-30", 1'800'000'000.0},
        ExpiryCase{"a=b; Max-Age=9223372036854775807", static_cast<double>(kLatestCookieExpiry)},
        ExpiryCase{"a=b; Max-Age=99999999999999999999", static_cast<double>(kLatestCookieExpiry)},
        ExpiryCase{"a=b; Max-Age=60; Expires=Wed, 21 Oct 2037 07:28:00 GMT", 2139722880.0},
        ExpiryCase{"a=b; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Max-Age=60", 2139722880.0},
        ExpiryCase{"a=b; Expires=Thu, 01 Jan 1970 00:00:00 GMT", 0.0},
        ExpiryCase{"a=b; Expires=not a date; Max-Age=60", 1'800'000'060.0},
        ExpiryCase{"a=b; Expires=not a date", std::nullopt}));

TEST(CookieInjection, UnparseableAndUninjectableValuesAreSkippedAndTheRestStillGoIn) {
    // Both values fail to parse, so the refusal is marked unparseable, and an empty name and a
    // missing pair get different reasons.
    for (const char* value : {"=empty-name", "no-pair; Path=/"}) {
        auto mapped = cookie_for_injection(value, kWebHost, kNow);
        ASSERT_TRUE(std::holds_alternative<InjectionRefusal>(mapped));
        EXPECT_TRUE(std::get<InjectionRefusal>(mapped).unparseable);
    }
    EXPECT_EQ(std::get<InjectionRefusal>(cookie_for_injection("=x", kWebHost, kNow)).reason,
              "the cookie's name is empty");
    EXPECT_EQ(std::get<InjectionRefusal>(cookie_for_injection("x", kWebHost, kNow)).reason,
              "the cookie is missing a name/value pair");

    // A domain with a space parses but cannot be injected, so the refusal is not marked
    // unparseable, and its reason must not contain the cookie's value.
    auto bad_domain = cookie_for_injection("jwt=secret-value; Domain=exa mple.test", kWebHost, kNow);
    ASSERT_TRUE(std::holds_alternative<InjectionRefusal>(bad_domain));
    const auto& refusal = std::get<InjectionRefusal>(bad_domain);
    EXPECT_FALSE(refusal.unparseable);
    EXPECT_EQ(refusal.reason.find("secret-value"), std::string::npos) << refusal.reason;
}

TEST(CookieInjection, NameAndValueGoInAsGiven) {
    // Spaces around the name and the value are trimmed, while the dots, hyphen and underscore in
    // the value are kept.
    auto mapped = cookie_for_injection("jwt = a.b-c_d ; Path=/", kWebHost, kNow);
    const auto& cookie = std::get<QNetworkCookie>(mapped);
    EXPECT_EQ(cookie.name(), "jwt");
    EXPECT_EQ(cookie.value(), "a.b-c_d");
}

}  // namespace
}  // namespace orlix
