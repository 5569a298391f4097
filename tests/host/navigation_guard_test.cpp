/*
 * Checks main_navigation_guard against a table of URLs. Both its verdict and its standard-error
 * output must match: silence for an allowed URL, and exactly one prefixed line naming the URL for
 * a blocked one.
 */
#include "navigation_guard.h"

#include <gtest/gtest.h>

namespace orlix {
namespace {

struct GuardCase {
    const char* url;
    bool allowed;
};

// Lets gtest print a parameter as its URL in failure messages and test names.
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.url; }

class NavigationGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(NavigationGuard, AllowsOnlyAppSchemesAndLocalHosts) {
    const auto& c = GetParam();
    // Stderr is captured around this one call only, so the log check sees just what the guard
    // wrote for this URL.
    testing::internal::CaptureStderr();
    EXPECT_EQ(main_navigation_guard(QUrl(c.url)), c.allowed) << c.url;
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.allowed) {
        EXPECT_EQ(log, "");
    } else {
        EXPECT_EQ(log, std::string("[Orlix] blocked top-level navigation to: ") + c.url + "\n");
    }
}

// The rows show several rules. The scheme match ignores case, and any port, path or query on
// localhost passes. A host that only starts with localhost, a loopback IP, about: and data: are
// all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationGuard,
    testing::Values(GuardCase{"app://localhost/index.html", true}, GuardCase{"APP://localhost/", true},
                    GuardCase{"asset://localhost/file.png", true}, GuardCase{"http://localhost/", true},
                    GuardCase{"http://localhost:5173/x?y", true}, GuardCase{"https://localhost:8443/", true},
                    GuardCase{"https://example.com/", false}, GuardCase{"https://localhost.evil.com/", false},
                    GuardCase{"about:blank", false}, GuardCase{"data:text/html,hi", false},
                    GuardCase{"http://127.0.0.1/", false}));

}  // namespace
}  // namespace orlix
