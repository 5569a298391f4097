/*
 * SignInWorld holds the scripted answers and every recorder. services() returns a SignInServices
 * whose callbacks capture this, so the world must outlive it. Work passed to spawn_detached is
 * only queued; run_detached() runs it, so a test chooses when and on which thread a started fetch
 * happens.
 */
#pragma once
// Stand-ins for what sign-in reaches outside itself: scripted HTTP answers,
// recorded log lines and sleeps, fetches run in place.

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "signin/signin_services.h"

namespace orlix::testing_support {

inline HttpResponse answer(long status, HeaderList headers = {}, std::string body = {}) {
    HttpResponse response;
    response.status = status;
    response.headers = std::move(headers);
    response.body = std::move(body);
    return response;
}

struct SignInWorld {
    std::deque<Result<HttpResponse>> answers;  // handed out in order; the last one repeats
    std::vector<HttpRequest> requests;
    std::vector<std::string> log;
    std::vector<std::chrono::seconds> sleeps;
    std::vector<std::vector<std::string>> injections;
    std::vector<TrustConfig> applied;
    std::vector<std::function<void()>> detached;  // started fetches, run on demand
    session::ActivationToken token;
    WatchedValue<std::uint8_t> state{0};
    std::atomic<int> polls_in_flight{0};
    bool has_main_window = true;

    SignInServices services() {
        SignInServices s;
        s.http_get = [this](const HttpRequest& request) -> Result<HttpResponse> {
            requests.push_back(request);
            // With an empty script every request gets an error result instead of a throw.
            if (answers.empty()) return Error{"no scripted answer"};
            auto next = answers.front();
            // Never removes the last answer, so one entry answers every retry that follows.
            if (answers.size() > 1) answers.pop_front();
            return next;
        };
        // Without a main window post_cookie_injection stays empty.
        if (has_main_window)
            s.post_cookie_injection = [this](std::vector<std::string> values) { injections.push_back(values); };
        s.spawn_detached = [this](std::function<void()> work) { detached.push_back(std::move(work)); };
        s.sleep = [this](std::chrono::seconds wait) { sleeps.push_back(wait); };
        s.apply_trust_config = [this](TrustConfig config) { applied.push_back(std::move(config)); };
        s.log = [this](std::string_view line) { log.emplace_back(line); };
        s.activation_token = &token;
        s.trust_config_state = &state;
        s.polls_in_flight = &polls_in_flight;
        return s;
    }

    void run_detached() {
        // Moves the queue out first, so a job that spawns more work adds to a fresh list that the
        // next call runs.
        auto work = std::move(detached);
        detached.clear();
        for (auto& job : work) job();
    }
};

}  // namespace orlix::testing_support
