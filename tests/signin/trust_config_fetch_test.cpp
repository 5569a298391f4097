/*
 * Tests trust_config_fetch, and the state handshake around it, through SignInWorld: scripted
 * answers replace the network, recorded sleeps replace waiting, and the exact log lines are
 * compared. A 503, a 502, a transport error or an unreadable body is retried after waits of 2, 5
 * and 10 seconds, up to four attempts. A 403 or a malformed body ends the fetch at once. In every
 * case here the state ends at 2, and the last tests tie this to poll_device_auth, which writes 1
 * and queues the fetch.
 */
#include "signin/trust_config_fetch.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "signin/device_auth.h"
#include "signin_fakes.h"

namespace orlix {
namespace {

using testing_support::answer;
using testing_support::SignInWorld;
using std::chrono::seconds;

const std::string kTrust = "https://api.example.test/member/api/admin/trust-config";
const char* kGoodBody =
    R"({"version":7,"trusted_publishers":[{"org":["Example Corp"],"mode":"allow_all"},)"
    R"({"org":["Other"],"mode":"allow_except","deny_tools":["x.exe"]}],"unsigned_service_allow":["spooler"]})";

// Builds the line logged before each retry; attempts count from 1, and the total of 4 is part of
// the text.
std::string retry_line(int attempt, int wait) {
    return "[Orlix] trust-config: transient failure (attempt " + std::to_string(attempt) + "/4); retrying in " +
           std::to_string(wait) + "s";
}

TEST(TrustConfigFetch, RetriesTwoServerErrorsThenApplies) {
    SignInWorld world;
    world.token.set("tok");
    world.state.write(1);
    // Two 503s and then success give three requests, sleeps of 2 s and 5 s, and one apply on the
    // third attempt.
    world.answers = {answer(503), answer(503), answer(200, {{"Content-Type", "application/json"}}, kGoodBody)};

    trust_config_fetch(kTrust, world.services());

    EXPECT_EQ(world.log, (std::vector<std::string>{
                             "[Orlix] trust-config: HTTP 503",
                             retry_line(1, 2),
                             "[Orlix] trust-config: HTTP 503",
                             retry_line(2, 5),
                             "[Orlix] trust-config: applied remote config v7 (2 orgs)",
                         }));
    EXPECT_EQ(world.sleeps, (std::vector<seconds>{seconds(2), seconds(5)}));
    ASSERT_EQ(world.applied.size(), 1u);
    EXPECT_EQ(world.applied[0].version, 7u);
    EXPECT_EQ(world.applied[0].trusted_publishers[1].deny_tools, std::vector<std::string>{"x.exe"});
    EXPECT_EQ(world.applied[0].unsigned_service_allow, std::vector<std::string>{"spooler"});
    // The state moves from the 1 written above to 2 once the fetch ends.
    EXPECT_EQ(world.state.read(), 2);
    for (const auto& request : world.requests) {
        // Every attempt sends the token as the jwt cookie with a 10 s timeout and keep_body set.
        EXPECT_EQ(request.cookie, "jwt=tok");
        EXPECT_EQ(request.timeout, seconds(10));
        EXPECT_TRUE(request.keep_body);
    }
}

TEST(TrustConfigFetch, GivesUpAfterFourTransientFailures) {
    SignInWorld world;
    world.token.set("tok");
    // The single scripted error repeats, so all four attempts fail; only three sleeps occur
    // because no wait follows the last attempt.
    world.answers = {Error{"Timeout was reached: Operation timed out after 10000 milliseconds"}};

    trust_config_fetch(kTrust, world.services());

    const std::string failed =
        "[Orlix] trust-config: request failed (Timeout was reached: Operation timed out after 10000 milliseconds)";
    EXPECT_EQ(world.log, (std::vector<std::string>{
                             failed, retry_line(1, 2), failed, retry_line(2, 5), failed, retry_line(3, 10), failed,
                             "[Orlix] trust-config: giving up after 4 attempts; using bundled"}));
    EXPECT_EQ(world.sleeps, (std::vector<seconds>{seconds(2), seconds(5), seconds(10)}));
    EXPECT_EQ(world.requests.size(), 4u);
    EXPECT_TRUE(world.applied.empty());
    EXPECT_EQ(world.state.read(), 2);
}

struct PermanentCase {
    const char* name;
    HttpResponse response;
    // Matched with starts_with because the parser's own message follows the prefix.
    const char* line_prefix;
};

void PrintTo(const PermanentCase& c, std::ostream* out) { *out << c.name; }

class PermanentFailure : public testing::TestWithParam<PermanentCase> {};

TEST_P(PermanentFailure, StopsAtOnceAndEndsTheFetch) {
    const auto& c = GetParam();
    SignInWorld world;
    world.token.set("tok");
    world.answers = {c.response};

    trust_config_fetch(kTrust, world.services());

    ASSERT_EQ(world.log.size(), 1u);
    EXPECT_TRUE(world.log[0].starts_with(c.line_prefix)) << world.log[0];
    EXPECT_EQ(world.requests.size(), 1u);
    EXPECT_TRUE(world.sleeps.empty());
    EXPECT_TRUE(world.applied.empty());
    // Even a permanent failure ends the fetch by writing 2.
    EXPECT_EQ(world.state.read(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PermanentFailure,
    testing::Values(PermanentCase{"forbidden", answer(403), "[Orlix] trust-config: HTTP 403"},
                    PermanentCase{"not_json", answer(200, {}, "<html>"), "[Orlix] trust-config: malformed body ("},
                    PermanentCase{"text_after_document", answer(200, {}, R"({"version":1} x)"),
                                  "[Orlix] trust-config: malformed body ("},
                    PermanentCase{"negative_version", answer(200, {}, R"({"version":-1})"),
                                  "[Orlix] trust-config: malformed body ("},
                    PermanentCase{"rule_without_mode", answer(200, {}, R"({"trusted_publishers":[{"org":[]}]})"),
                                  "[Orlix] trust-config: malformed body (missing field `mode`)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrustConfigFetch, AnUnreadableBodyIsTransient) {
    SignInWorld world;
    world.token.set("tok");
    HttpResponse broken = answer(200);
    // A 200 whose body could not be read is retried, unlike a readable but malformed body.
    broken.body_error = "Failure when receiving data from the peer";
    world.answers = {broken, answer(200, {}, R"({"version":2})")};

    trust_config_fetch(kTrust, world.services());

    EXPECT_EQ(world.log, (std::vector<std::string>{
                             "[Orlix] trust-config: reading body failed (Failure when receiving data from the peer)",
                             retry_line(1, 2), "[Orlix] trust-config: applied remote config v2 (0 orgs)"}));
}

TEST(TrustConfigFetch, WithoutATokenEveryAttemptSaysSoAndSendsNoCookie) {
    SignInWorld world;
    world.answers = {answer(502), answer(200, {}, R"({"version":1})")};

    trust_config_fetch(kTrust, world.services());

    const std::string no_token =
        "[Orlix] trust-config: no activation JWT captured; request will be unauthenticated";
    EXPECT_EQ(world.log, (std::vector<std::string>{no_token, "[Orlix] trust-config: HTTP 502", retry_line(1, 2),
                                                   no_token, "[Orlix] trust-config: applied remote config v1 (0 orgs)"}));
    for (const auto& request : world.requests) EXPECT_FALSE(request.cookie.has_value());
}

TEST(TrustConfigFetch, TakesTheTokenAfreshOnEveryAttempt) {
    SignInWorld world;
    world.token.set("old");
    world.answers = {answer(503), answer(200, {}, R"({"version":1})")};
    auto services = world.services();
    // The token changes during the wait, and the second request carries the new value, so the
    // cookie is built again for each attempt.
    services.sleep = [&](seconds) { world.token.set("new"); };

    trust_config_fetch(kTrust, services);

    ASSERT_EQ(world.requests.size(), 2u);
    EXPECT_EQ(world.requests[0].cookie, "jwt=old");
    EXPECT_EQ(world.requests[1].cookie, "jwt=new");
}

TEST(TrustConfigFetch, DecodesTheBodyByItsByteOrderMarkOverTheHeader) {
    SignInWorld world;
    world.token.set("tok");
    const std::u16string text = u"{\"version\":9,\"unsigned_service_allow\":[\"caf\u00e9\"]}";
    // FF FE marks UTF-16 little-endian, and each code unit is written low byte first, so é
    // (U+00E9) becomes E9 00. The header claims ISO-8859-1, yet the stored value must be the UTF-8
    // C3 A9, so the byte order mark decides.
    std::string body = "\xFF\xFE";
    for (char16_t unit : text) {
        body.push_back(static_cast<char>(unit & 0xFF));
        body.push_back(static_cast<char>(unit >> 8));
    }
    world.answers = {answer(200, {{"content-type", "application/json; charset=iso-8859-1"}}, body)};

    trust_config_fetch(kTrust, world.services());

    ASSERT_EQ(world.applied.size(), 1u);
    EXPECT_EQ(world.applied[0].version, 9u);
    EXPECT_EQ(world.applied[0].unsigned_service_allow, std::vector<std::string>{"caf\xC3\xA9"});
}

// The service scan waits while a fetch is under way: the approval writes 1,
// the end of the fetch writes 2 and wakes it.
TEST(TrustConfigFetch, AFailureInsideTheFetchStillEndsIt) {
    SignInWorld world;
    world.token.set("tok");
    world.state.write(1);
    world.answers = {answer(200, {{"Content-Type", "application/json"}}, kGoodBody)};
    auto services = world.services();
    // The exception from the apply step must be caught inside the fetch, logged, and still
    // followed by the write of 2.
    services.apply_trust_config = [](TrustConfig) { throw std::runtime_error("out of memory"); };

    trust_config_fetch(kTrust, services);

    EXPECT_EQ(world.state.read(), 2);
    EXPECT_EQ(world.log.back(), "[Orlix] trust-config: fetch failed: out of memory; using bundled");
}

TEST(TrustConfigState, AFetchThatCannotStartIsNotLeftUnderWay) {
    SignInWorld world;
    world.answers = {answer(200, {{"Set-Cookie", "jwt=abc"}})};
    auto services = world.services();
    // A spawn that throws must not leave the state at 1: the approval is still reported, 2 is
    // written and the reason is logged.
    services.spawn_detached = [](std::function<void()>) { throw std::runtime_error("Resource temporarily unavailable"); };
    ASSERT_TRUE(*poll_device_auth("https://api.example.test/a", kTrust, services));
    EXPECT_EQ(world.state.read(), 2);
    EXPECT_EQ(world.log.back(), "[Orlix] trust-config: could not start the fetch: Resource temporarily unavailable");
}

TEST(TrustConfigState, AnApprovalWritesOneAndTheEndOfTheFetchWakesTheWaiterWithTwo) {
    SignInWorld world;
    world.answers = {answer(200, {{"Set-Cookie", "jwt=abc"}}), answer(200, {}, R"({"version":4})")};
    // After approval the state is 1 and the fetch sits queued in world.detached, not yet run.
    ASSERT_TRUE(*poll_device_auth("https://api.example.test/a", kTrust, world.services()));
    ASSERT_EQ(world.state.read(), 1);

    auto waiter = std::async(std::launch::async, [&] {
        return world.state.wait_while([](std::uint8_t value) { return value == 1; });
    });
    // The waiter must still be blocked 50 ms later, because nothing has written 2 yet.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Running the queued fetch on another thread consumes the second scripted answer and writes 2,
    // the value wait_while returns.
    std::thread fetch([&] { world.run_detached(); });
    EXPECT_EQ(waiter.get(), 2);
    fetch.join();
}

}  // namespace
}  // namespace orlix
