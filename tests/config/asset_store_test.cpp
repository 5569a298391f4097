/*
 * Tests the embedded front-end asset store: the keys its table holds, the quoted hash entries kept
 * per HTML page, exact lookup with fallback to the page shell, the Brotli decoder its entries pass
 * through, and MIME types by extension.
 */
#include "asset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "csp.h"

namespace orlix {
namespace {

// Keys sort in byte order, so the two /assets/index- bundles come first, then /exam-overlay.html,
// then /index.html. Only the bundles' extensions are fixed, one .css and one .js, so the rest of
// their names may change.
TEST(EmbeddedAssets, HoldTheFourFrontEndFiles) {
    auto store = embedded_asset_store();
    std::vector<std::string> keys;
    for (const auto& asset : store.assets()) keys.emplace_back(asset.key);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    std::set<std::string> extensions;
    for (int i : {0, 1}) {
        EXPECT_TRUE(keys[i].starts_with("/assets/index-")) << keys[i];
        extensions.insert(keys[i].substr(keys[i].rfind('.')));
    }
    EXPECT_EQ(extensions, (std::set<std::string>{".css", ".js"}));
    EXPECT_EQ(keys[2], "/exam-overlay.html");
    EXPECT_EQ(keys[3], "/index.html");
    for (const auto& key : keys) EXPECT_TRUE(store.get(key).has_value()) << key;
}

// Each entry is 53 characters: the opening quote and sha256- take 8 and the closing quote 1,
// leaving 44, the length of a padded base64 SHA-256 digest.
TEST(EmbeddedAssets, HashEntriesAreQuotedSha256Sources) {
    auto store = embedded_asset_store();
    auto index = store.hashes_of("/index.html");
    auto overlay = store.hashes_of("/exam-overlay.html");
    ASSERT_EQ(index.size(), 1u);  // the bundle
    ASSERT_EQ(overlay.size(), 2u);  // the bundle, then the overlay's inline script
    EXPECT_EQ(overlay[0].text, index[0].text);
    for (const auto& entry : overlay) {
        EXPECT_EQ(entry.text.size(), 53u);
        EXPECT_TRUE(entry.text.starts_with("'sha256-") && entry.text.ends_with("'")) << entry.text;
    }
}

// get is exact and case-sensitive. resolve_asset maps / to the shell and an extensionless page
// path to its .html key, and sends any other unknown path, including a wrong-case page name, to
// /index.html.
TEST(EmbeddedAssets, LookupIsExactAndFallsBackToThePageShell) {
    auto store = embedded_asset_store();
    auto shell = store.get("/index.html");
    ASSERT_TRUE(shell);
    EXPECT_FALSE(store.get("/INDEX.html").has_value());
    struct Case {
        const char* path;
        const char* key;
    };
    for (auto c : {Case{"/", "/index.html"}, Case{"/index.html", "/index.html"},
                   Case{"/exam-overlay", "/exam-overlay.html"}, Case{"/no/such/file.js", "/index.html"},
                   Case{"/EXAM-OVERLAY.html", "/index.html"}}) {
        auto served = resolve_asset(store, c.path);
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
        EXPECT_EQ(served->mime_type, "text/html");
    }
}

TEST(BrotliDecode, RejectsWhatIsNotOneWholeStream) {
    auto store = embedded_asset_store();
    // In sorted order index 3 is /index.html; its stored bytes are one compressed stream.
    const auto& asset = store.assets()[3];
    std::vector<unsigned char> bytes(asset.data.begin(), asset.data.end());
    EXPECT_TRUE(brotli_decode(bytes).has_value());
    auto truncated = bytes;
    // Half a stream, one extra byte after a whole stream, and four 0xff bytes must all fail rather
    // than yield partial output.
    truncated.resize(bytes.size() / 2);
    EXPECT_FALSE(brotli_decode(truncated).has_value());
    auto trailing = bytes;
    trailing.push_back(0x42);
    EXPECT_FALSE(brotli_decode(trailing).has_value());
    const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(brotli_decode(garbage).has_value());

    // A table whose stream does not decode serves that key as absent.
    const EmbeddedAsset broken[] = {{"/index.html", garbage}};
    // The store accepts an undecodable entry when built and reports it absent only on lookup, so
    // resolve_asset has no shell to fall back to.
    EmbeddedAssetStore broken_store(broken, {}, {});
    EXPECT_FALSE(broken_store.get("/index.html").has_value());
    EXPECT_FALSE(resolve_asset(broken_store, "/").has_value());
}

TEST(MimeTypes, FollowTheExtension) {
    EXPECT_EQ(mime_type_for("/assets/index-x.js"), "text/javascript");
    EXPECT_EQ(mime_type_for("/assets/index-x.css"), "text/css");
    EXPECT_EQ(mime_type_for("/index.html"), "text/html");
    // A path with no known extension gets the generic binary type.
    EXPECT_EQ(mime_type_for("/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace orlix
