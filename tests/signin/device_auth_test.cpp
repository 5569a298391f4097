/*
 * Tests poll_device_auth, which fetches the activation URL once and reports whether sign-in was
 * approved. The SignInWorld fakes record requests, the token, cookie injections, state writes,
 * detached tasks and log lines. Statuses 202 and 404 mean still waiting and 410 means expired; any
 * other status except 200 is an error, and none of these change anything. On a 200 with a usable
 * cookie, the poll stores a token (jwt first, otherwise session), injects the Set-Cookie values,
 * writes the state once, and detaches a fetch of the trust configuration that sends the token.
 * Polls beyond kMaxPollsInFlight at once fail immediately with kBusyError.
 */
#include "signin/device_auth.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "signin_fakes.h"

namespace orlix {
namespace {

using testing_support::answer;
using testing_support::SignInWorld;

const std::string kActivate = "https://api.example.test/member/api/members/app/activate/ABC234";
const std::string kTrust = "https://api.example.test/member/api/admin/trust-config";

struct StatusCase {
    const char* name;
    HttpResponse response;
    bool ok;
    bool approved;
    const char* error;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class PollStatus : public testing::TestWithParam<StatusCase> {};

// The token starts as earlier, so a non-approving answer can be seen to leave it untouched.
TEST_P(PollStatus, AnswersByStatusAndChangesNothingUnlessApproved) {
    const auto& c = GetParam();
    SignInWorld world;
    world.token.set("earlier");
    world.answers.push_back(c.response);

    auto result = poll_device_auth(kActivate, kTrust, world.services());

    ASSERT_EQ(result.ok(), c.ok);
    if (c.ok) EXPECT_EQ(*result, c.approved);
    else EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(world.token.get(), "earlier");
    EXPECT_EQ(world.state.read(), 0);
    EXPECT_TRUE(world.injections.empty());
    EXPECT_TRUE(world.detached.empty());
    EXPECT_TRUE(world.log.empty());
}

// A 410 that carries a Set-Cookie still counts as expired, and a 200 whose only cookie holds
// non-ASCII bytes answers not approved.
INSTANTIATE_TEST_SUITE_P(
    Table, PollStatus,
    testing::Values(StatusCase{"pending", answer(202), true, false, ""},
                    StatusCase{"unknown", answer(404), true, false, ""},
                    StatusCase{"expired", answer(410, {{"Set-Cookie", "jwt=x"}}), false, false, "expired"},
                    StatusCase{"server", answer(500), false, false, "unexpected status: 500"},
                    StatusCase{"unauthorized", answer(401), false, false, "unexpected status: 401"},
                    StatusCase{"no cookies", answer(200, {{"Content-Type", "application/json"}}), true, false, ""},
                    StatusCase{"only cookie not ascii",
                               answer(200, {{"Set-Cookie", "jwt=caf\xC3\xA9; Path=/"}}), true, false, ""}),
    [](const auto& info) {
        // Spaces become underscores because gtest parameter names may hold only letters, digits
        // and underscores.
        std::string name = info.param.name;
        for (auto& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(Poll, SendsOneBareGetWithATimeOut) {
    SignInWorld world;
    world.answers.push_back(answer(202));
    ASSERT_TRUE(poll_device_auth(kActivate, kTrust, world.services()).ok());
    ASSERT_EQ(world.requests.size(), 1u);
    EXPECT_EQ(world.requests[0].url, kActivate);
    EXPECT_FALSE(world.requests[0].cookie.has_value());
    // The poll sends no cookie and waits at most 10 s.
    EXPECT_EQ(world.requests[0].timeout, std::chrono::seconds(10));
}

TEST(Poll, AFailedRequestAnswersItsErrorText) {
    SignInWorld world;
    // The transport's error text is passed through unchanged.
    world.answers.push_back(Error{"Couldn't connect to server: Failed to connect to localhost port 1"});
    auto result = poll_device_auth(kActivate, kTrust, world.services());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Couldn't connect to server: Failed to connect to localhost port 1");
}

struct TokenCase {
    const char* name;
    HeaderList headers;
    std::optional<std::string> token;  // what the holder holds afterwards (it starts with "earlier")
    bool logs_missing_jwt;
};

void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class PollApproval : public testing::TestWithParam<TokenCase> {};

TEST_P(PollApproval, StoresTheChosenTokenInjectsEveryCookieAndStartsAFetch) {
    const auto& c = GetParam();
    SignInWorld world;
    world.token.set("earlier");
    world.answers.push_back(answer(200, c.headers));

    auto result = poll_device_auth(kActivate, kTrust, world.services());

    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(*result);
    EXPECT_EQ(world.token.get(), c.token);
    const std::vector<std::string> missing = {"[Orlix] activation cookies present but no 'jwt' cookie found to capture"};
    EXPECT_EQ(world.log, c.logs_missing_jwt ? missing : std::vector<std::string>{});
    std::vector<std::string> set_cookies;
    // Set-Cookie headers in either spelling are expected to be injected, in their original order.
    for (const auto& [name, value] : c.headers)
        if (name == "Set-Cookie" || name == "set-cookie") set_cookies.push_back(value);
    ASSERT_EQ(world.injections.size(), 1u);
    EXPECT_EQ(world.injections[0], set_cookies);
    EXPECT_EQ(world.state.read(), 1);
    EXPECT_EQ(world.detached.size(), 1u);
}

// JWT matches jwt in any case and beats session even when it comes later, while jwt2 does not
// match; when neither name is found the token keeps its old value and the missing-jwt line is
// logged, yet approval, injection and the fetch still happen.
INSTANTIATE_TEST_SUITE_P(
    Table, PollApproval,
    testing::Values(
        TokenCase{"jwt_and_session",
                  {{"Set-Cookie", "session=s1; Path=/; HttpOnly"}, {"set-cookie", "JWT=t0k3n; Secure"}},
                  "t0k3n", false},
        TokenCase{"session_alone", {{"Set-Cookie", "session=only-one; Path=/"}}, "only-one", false},
        TokenCase{"two_other_names", {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, "earlier", true},
        TokenCase{"name_longer_than_jwt", {{"Set-Cookie", "jwt2=1"}, {"Set-Cookie", "b=2"}}, "earlier", true},
        TokenCase{"none_parse", {{"Set-Cookie", "no pair here"}, {"Set-Cookie", "=empty-name"}}, "earlier", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Poll, AByteAboveTildeDropsOnlyThatValue) {
    SignInWorld world;
    // The 0x7F byte drops the jwt value, so the session value becomes the token and is the only
    // value injected.
    world.answers.push_back(answer(200, {{"Set-Cookie", "jwt=bad\x7F"}, {"Set-Cookie", "session=good"}}));
    ASSERT_TRUE(*poll_device_auth(kActivate, kTrust, world.services()));
    EXPECT_EQ(world.token.get(), "good");
    ASSERT_EQ(world.injections.size(), 1u);
    EXPECT_EQ(world.injections[0], std::vector<std::string>{"session=good"});
}

TEST(Poll, WithoutWindowMainTheTokenIsStoredAndTheFetchStillStarts) {
    SignInWorld world;
    // Without a main window the token is still stored, the state written and the fetch detached.
    world.has_main_window = false;
    world.answers.push_back(answer(200, {{"Set-Cookie", "jwt=abc"}}));
    ASSERT_TRUE(*poll_device_auth(kActivate, kTrust, world.services()));
    EXPECT_EQ(world.token.get(), "abc");
    EXPECT_EQ(world.state.read(), 1);
    EXPECT_EQ(world.detached.size(), 1u);
}

TEST(Poll, EveryApprovalStoresAgainAndStartsAnotherFetch) {
    SignInWorld world;
    world.answers.push_back(answer(200, {{"Set-Cookie", "jwt=first"}}));
    world.answers.push_back(answer(200, {{"Set-Cookie", "jwt=second"}}));
    ASSERT_TRUE(*poll_device_auth(kActivate, kTrust, world.services()));
    ASSERT_TRUE(*poll_device_auth(kActivate, kTrust, world.services()));
    EXPECT_EQ(world.token.get(), "second");
    EXPECT_EQ(world.detached.size(), 2u);
    // Each approval writes the state once, so two approvals make two writes.
    EXPECT_EQ(world.state.writes(), 2u);
}

TEST(Poll, TheStartedFetchAsksForTheTrustConfigurationWithTheToken) {
    SignInWorld world;
    world.answers.push_back(answer(200, {{"Set-Cookie", "jwt=abc"}}));
    world.answers.push_back(answer(200, {}, R"({"version":3})"));
    ASSERT_TRUE(*poll_device_auth(kActivate, kTrust, world.services()));
    // run_detached runs the queued fetch, which uses the second answer; its request carries
    // jwt=abc and moves the state to 2.
    world.run_detached();
    ASSERT_EQ(world.requests.size(), 2u);
    EXPECT_EQ(world.requests[1].url, kTrust);
    EXPECT_EQ(world.requests[1].cookie, "jwt=abc");
    EXPECT_EQ(world.state.read(), 2);
}

TEST(Poll, BeyondThreeUnderWayAPollAnswersAtOnceWithoutARequest) {
    SignInWorld world;
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool released = false;
    auto services = world.services();
    // This fake blocks each request until it is released and counts arrivals, so the test controls
    // how many polls are under way.
    services.http_get = [&](const HttpRequest&) -> Result<HttpResponse> {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return answer(202);
    };

    std::vector<std::future<Result<bool>>> silent;
    for (int i = 0; i < kMaxPollsInFlight; ++i)
        silent.push_back(std::async(std::launch::async, [&] { return poll_device_auth(kActivate, kTrust, services); }));
    {
        std::unique_lock lock(mutex);
        // Waits until every allowed poll is inside http_get, so the limit is reached before the
        // extra call.
        changed.wait(lock, [&] { return waiting == kMaxPollsInFlight; });
    }

    auto busy = poll_device_auth(kActivate, kTrust, services);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error(), kBusyError);
    // The busy text must not read as expiry.
    EXPECT_EQ(busy.error().find("expired"), std::string::npos);

    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // Once released, the blocked polls get 202 and answer not approved.
    for (auto& poll : silent) EXPECT_FALSE(*poll.get());

    // Once they have answered, polls go out again.
    auto next = poll_device_auth(kActivate, kTrust, services);
    ASSERT_TRUE(next.ok()) << next.error();
    // With released already true, the next poll reaches http_get without blocking, one arrival
    // more than the limit.
    EXPECT_EQ(waiting, kMaxPollsInFlight + 1);
}

}  // namespace
}  // namespace orlix
