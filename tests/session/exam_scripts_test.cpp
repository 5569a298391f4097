/*
 * Tests the JavaScript snippets built for the exam window, the user agent it sends, and
 * OverlayUpdate's JSON form. The token script must carry origin and token as JSON string literals,
 * escaping every character that could end the literal, including invalid UTF-8. Overlay updates
 * dump with sorted keys and null for each absent optional field.
 */
#include "session/exam_scripts.h"

#include <gtest/gtest.h>

#include "session/overlay_update.h"

namespace orlix::session {
namespace {

TEST(ExamScripts, MaxStrikesScriptSetsTheGlobal) {
    EXPECT_EQ(max_strikes_script(7), "window.__MAX_STRIKES__ = 7;");
    EXPECT_EQ(max_strikes_script(4294967295u), "window.__MAX_STRIKES__ = 4294967295;");
}

TEST(ExamScripts, TheTokenGoesInAsAJsonStringLiteralForOneOrigin) {
    const std::string script = token_injection_script("https://exam.example", "a'b\"c\\d\ne</script>");
    EXPECT_TRUE(script.ends_with(R"(("https://exam.example", "jwt_token", "a'b\"c\\d\ne</script>");)"
                                 "\n"))
        << script;
    EXPECT_NE(script.find("window.location.origin !== ORIGIN"), std::string::npos);
    EXPECT_NE(script.find("encodeURIComponent(TOKEN)"), std::string::npos);
    // The only line break after the last "})(" is the final one, so the token's line feed must
    // appear as \n.
    EXPECT_EQ(script.find('\n', script.rfind("})(")), script.size() - 1) << "no raw line break from the token";
}

TEST(ExamScripts, InvalidUtf8InTheTokenCannotBreakTheLiteral) {
    const std::string script = token_injection_script("https://exam.example", "ab\xff\"");
    // The byte 0xFF becomes U+FFFD (EF BF BD), and the quote after it is still escaped.
    EXPECT_TRUE(script.ends_with("\"ab\xef\xbf\xbd\\\"\");\n")) << script;
}

TEST(ExamScripts, TheUserAgentIsTheDesktopChromeOne) {
    EXPECT_EQ(EXAM_USER_AGENT,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/131.0.6778.205 Safari/537.36 orlix.halvane");
}

TEST(OverlayUpdateJson, AbsentValuesAreNullAndKeysAreSorted) {
    // Fields go in as strikes, maxStrikes, lastViolation, checksRun, lastCheckAt and
    // closeAppNotice. The dump orders keys alphabetically, not in field order.
    EXPECT_EQ(to_json(OverlayUpdate{1, 5, std::nullopt, std::nullopt, std::nullopt, std::nullopt}).dump(),
              R"({"checksRun":null,"closeAppNotice":null,"lastCheckAt":null,"lastViolation":null,)"
              R"("maxStrikes":5,"strikes":1})");
    EXPECT_EQ(to_json(OverlayUpdate{2, 5, "Window lost focus", 14, -1, "Close Discord"}).dump(),
              R"({"checksRun":14,"closeAppNotice":"Close Discord","lastCheckAt":-1,)"
              R"("lastViolation":"Window lost focus","maxStrikes":5,"strikes":2})");
}

}  // namespace
}  // namespace orlix::session
