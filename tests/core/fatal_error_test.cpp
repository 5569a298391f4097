/*
 * Checks that fatal_error, a framework fatal message and an exception thrown by a start-up step
 * each end the process with status 101 and a one-line message, and that or_fatal returns a
 * successful step's value.
 */
#include "app/fatal_error.h"

#include <QtGlobal>
#include <stdexcept>

#include <gtest/gtest.h>

namespace orlix {
namespace {

using ::testing::ExitedWithCode;

TEST(FatalErrorDeathTest, WritesItsTextAndEndsWithStatus101) {
    // EXPECT_EXIT runs the statement in a child process. The anchored pattern demands exactly this
    // text and one newline on stderr.
    EXPECT_EXIT(fatal_error("Failed to setup app: no window"), ExitedWithCode(101), "^Failed to setup app: no window\n$");
}

TEST(FatalErrorDeathTest, AFrameworkFatalMessageTakesTheFatalPathInsteadOfAnAbort) {
    EXPECT_EXIT(
        {
            route_framework_fatals_to_fatal_error();
            qFatal("no display to connect to");
        },
        ExitedWithCode(101), "failed to run the Qt application: no display to connect to\n");
}

TEST(FatalErrorDeathTest, AnExceptionOutOfAStartUpStepTakesTheFatalPath) {
    EXPECT_EXIT(or_fatal(kFrameworkFailed, []() -> int { throw std::runtime_error("the page could not be built"); }),
                ExitedWithCode(101), "^failed to run the Qt application: the page could not be built\n$");
}

TEST(FatalError, AStepThatSucceedsGivesItsValue) {
    EXPECT_EQ(or_fatal(kFrameworkFailed, [] { return 7; }), 7);
}

}  // namespace
}  // namespace orlix
