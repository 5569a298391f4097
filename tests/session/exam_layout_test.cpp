/*
 * Tests the split of a client area into an overlay band on top, height / 5 rounded down, and the
 * exam content below it. Trace 1080: the overlay is 216 and the content starts at 216 with 864
 * left. 1079 gives 215 and still 864, and a height of 4 gives an empty overlay with all 4 rows for
 * content.
 */
#include "session/exam_layout.h"

#include <gtest/gtest.h>

namespace orlix::session {
namespace {

struct Case {
    std::uint32_t width, height;
    PixelRect overlay, content;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class ExamLayoutTest : public testing::TestWithParam<Case> {};

TEST_P(ExamLayoutTest, SplitsTheClientAreaAtAFifthOfItsHeight) {
    const Case& c = GetParam();
    EXPECT_EQ(overlay_rect(c.width, c.height), c.overlay);
    EXPECT_EQ(exam_content_rect(c.width, c.height), c.content);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExamLayoutTest,
                         testing::Values(Case{1920, 1080, {0, 0, 1920, 216}, {0, 216, 1920, 864}},
                                         Case{1920, 1079, {0, 0, 1920, 215}, {0, 215, 1920, 864}},
                                         Case{1280, 4, {0, 0, 1280, 0}, {0, 0, 1280, 4}},
                                         Case{0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}));

TEST(ExamLayout, TheSplitIsTheHeightOverFiveRoundedDown) {
    // The largest uint32 height checks the split at the top of the range.
    for (std::uint32_t height : {1u, 4u, 5u, 799u, 800u, 2159u, 4294967295u})
        EXPECT_EQ(overlay_split(height), height / 5) << height;
}

}  // namespace
}  // namespace orlix::session
