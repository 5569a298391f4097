/*
 * Checks the pages served for the app scheme. HTML gets a Content-Security-Policy meta tag built
 * by content_security_policy, and the overlay page gets a new style nonce on each load. Every
 * non-HTML asset is returned byte for byte from the embedded store.
 */
#include "app_scheme.h"

#include <gtest/gtest.h>

#include <regex>

namespace orlix {
namespace {

const std::string kPolicy = content_security_policy("https://web.example", "https://api.example");

// Returns the digits of the first style tag's nonce, or an empty string when there is none.
std::string style_nonce(const std::string& html) {
    std::smatch match;
    std::regex pattern(R"re(<style nonce="(\d+)")re");
    return std::regex_search(html, match, pattern) ? match[1].str() : "";
}

TEST(AppScheme, OverlayGetsAFreshNonceOnEveryLoad) {
    auto store = embedded_asset_store();
    auto first = serve_app_path(store, kPolicy, "/exam-overlay.html");
    auto second = serve_app_path(store, kPolicy, "/exam-overlay.html");
    ASSERT_TRUE(first && second);
    auto nonce1 = style_nonce(first->body), nonce2 = style_nonce(second->body);
    ASSERT_FALSE(nonce1.empty());
    EXPECT_NE(nonce1, nonce2);
    // Each page's policy carries its own nonce, matching its style tag.
    EXPECT_NE(first->body.find("'nonce-" + nonce1 + "'"), std::string::npos);
    EXPECT_NE(second->body.find("'nonce-" + nonce2 + "'"), std::string::npos);
    // The nonce placeholder is replaced, so none of it is left in the page.
    EXPECT_EQ(first->body.find("__ORLIX_STYLE_NONCE__"), std::string::npos);
}

TEST(AppScheme, PagesCarryThePolicyFirstInHeadAndOtherFilesNone) {
    auto store = embedded_asset_store();
    auto index = serve_app_path(store, kPolicy, "/");
    ASSERT_TRUE(index);
    auto head = index->body.find("<head>");
    ASSERT_NE(head, std::string::npos);
    EXPECT_TRUE(std::string_view(index->body)
                    .substr(head + 6)
                    .starts_with("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "));
    // "/" is served from /index.html, and that file's first recorded hash must appear in
    // script-src.
    const auto bundle_hash = std::string(store.hashes_of("/index.html").at(0).text);
    EXPECT_NE(index->body.find("script-src 'self' app: asset: " + bundle_hash + ";"), std::string::npos);

    for (const auto& asset : store.assets()) {
        // HTML files are skipped because they are the ones that get the policy.
        if (asset.key.ends_with(".html")) continue;
        auto file = serve_app_path(store, kPolicy, std::string(asset.key));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->body, *store.get(asset.key));  // served unchanged
        EXPECT_EQ(file->body.find("Content-Security-Policy"), std::string::npos);
    }
}

}  // namespace
}  // namespace orlix
