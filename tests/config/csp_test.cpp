/*
 * Tests the Content-Security-Policy helpers. content_security_policy builds the base policy, and
 * parse_policy with serialize_policy round-trip it. amend_page fills nonce placeholders in a page
 * and adds its hashes and nonces to the matching directives. insert_policy_meta puts the policy
 * into a meta tag at the start of head.
 */
#include "csp.h"

#include <gtest/gtest.h>

#include "app_config.h"

namespace orlix {
namespace {

// Re-serializes one parsed directive on its own, so a test can check it apart from the others; an
// absent directive gives an empty string.
std::string directive_text(const std::string& policy, const std::string& name) {
    for (const auto& d : parse_policy(policy))
        if (d.name == name) return serialize_policy({d});
    return {};
}

TEST(ContentSecurityPolicy, HasTheSixDirectivesInOrder) {
    auto policy = content_security_policy("https://web.example", "https://api.example");
    EXPECT_EQ(policy,
              "default-src 'self' app: asset: https://web.example; script-src 'self' app: asset:; "
              "style-src 'self' 'unsafe-inline' app: asset:; img-src 'self' app: asset: data: blob:; "
              "connect-src 'self' https://web.example https://api.example; media-src 'self' app: asset: blob:;");
    // Parsing then serializing must return the same text, which directive_text relies on.
    EXPECT_EQ(serialize_policy(parse_policy(policy)), policy);
}

TEST(AmendPage, AddsBundleHashThenPageHashesAndNonces) {
    const std::string policy = content_security_policy("https://w", "https://a");
    std::vector<CspHashEntry> hashes = {{CspHashKind::Script, "'sha256-bundle'"},
                                        {CspHashKind::Script, "'sha256-inline'"}};
    // With pre-increment from 41 the first nonce drawn is 42, which must appear both in the html
    // and as 'nonce-42' in style-src.
    std::uint64_t next = 41;
    auto page = amend_page("<style nonce=\"__ORLIX_STYLE_NONCE__\"></style>", policy, hashes,
                           [&] { return ++next; });
    EXPECT_EQ(page.html, "<style nonce=\"42\"></style>");
    // Hashes follow the existing sources in the order given.
    EXPECT_EQ(directive_text(page.policy, "script-src"), "script-src 'self' app: asset: 'sha256-bundle' 'sha256-inline';");
    EXPECT_EQ(directive_text(page.policy, "style-src"), "style-src 'self' 'unsafe-inline' app: asset: 'nonce-42';");
}

TEST(AmendPage, PageWithoutPlaceholdersOrHashesKeepsThePolicy) {
    const std::string policy = content_security_policy("https://w", "https://a");
    auto page = amend_page("<p>hi</p>", policy, {});
    EXPECT_EQ(page.policy, policy);
    EXPECT_EQ(page.html, "<p>hi</p>");
}

TEST(AmendPage, EveryServeDrawsFreshNonces) {
    // Without a nonce source amend_page draws its own, so two serves differ; the html is then
    // exactly the nonce, which must appear in the policy.
    auto first = amend_page("__ORLIX_STYLE_NONCE__", "style-src 'self';", {});
    auto second = amend_page("__ORLIX_STYLE_NONCE__", "style-src 'self';", {});
    EXPECT_NE(first.html, second.html);
    EXPECT_NE(first.policy.find("'nonce-" + first.html + "'"), std::string::npos);
}

TEST(AmendPage, AddsSelfAndCreatesMissingDirective) {
    // With no script-src present, one is appended with 'self' ahead of the nonce rather than
    // default-src being amended.
    auto page = amend_page("__ORLIX_SCRIPT_NONCE__", "default-src 'none';", {}, [] { return 7; });
    EXPECT_EQ(page.policy, "default-src 'none'; script-src 'self' 'nonce-7';");
}

TEST(PolicyMeta, IsTheFirstElementOfHead) {
    auto html = insert_policy_meta("<!doctype html><html><head lang=x><title>t</title></head></html>", "a 'b';");
    EXPECT_EQ(html,
              "<!doctype html><html><head lang=x><meta http-equiv=\"Content-Security-Policy\" content=\"a 'b';\">"
              "<title>t</title></head></html>");
    // The tag is matched without regard to case, and <header> is not taken for <head>.
    auto with_header = insert_policy_meta("<HEAD><header></header>", "p;");
    EXPECT_TRUE(with_header.starts_with("<HEAD><meta http-equiv")) << with_header;
}

}  // namespace
}  // namespace orlix
