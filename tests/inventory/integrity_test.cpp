// check_integrity against the digest the build stored beside the text.

#include <gtest/gtest.h>

#include "digest.h"
#include "embedded_whitelist.h"
#include "integrity.h"

namespace orlix {
namespace {

TEST(Integrity, TheTextAsBuiltInMatchesItsStoredDigest) {
    EXPECT_TRUE(check_integrity());
    // The stored digest is SHA-256 written as 64 hex digits, two per byte of the 32-byte hash.
    EXPECT_EQ(expected_whitelist_digest().size(), 64u);
    EXPECT_EQ(sha256_hex(embedded_whitelist_text()), expected_whitelist_digest());
}

TEST(Integrity, AnySingleChangedByteIsDetected) {
    const std::string built_in(embedded_whitelist_text());
    std::size_t undetected = 0;
    for (std::size_t at = 0; at < built_in.size(); ++at) {
        std::string changed = built_in;
        // Flips the lowest bit of each byte in turn, for example E (0x45) to D (0x44); every such
        // change must alter the digest.
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        // The swap lasts only for this iteration, which the check after the loop confirms.
        testing::ScopedWhitelistText swap(changed);
        if (check_integrity()) ++undetected;
    }
    EXPECT_EQ(undetected, 0u);
    EXPECT_TRUE(check_integrity());
}

TEST(Integrity, LosingTheFinalLineEndOrACommentIsDetected) {
    const std::string built_in(embedded_whitelist_text());
    // The digest covers the exact bytes. Dropping the final CRLF, recapitalising one word in a
    // comment, or adding another CRLF must each fail the check.
    const std::string without_final_crlf = built_in.substr(0, built_in.size() - 2);
    std::string other_comment = built_in;
    other_comment.replace(other_comment.find("Essential"), 9, "essential");
    for (const auto& text : {without_final_crlf, other_comment, built_in + "\r\n"}) {
        testing::ScopedWhitelistText swap(text);
        EXPECT_FALSE(check_integrity());
    }
}

TEST(Integrity, HexLowerWritesTwoDigitsPerByte) {
    // Each byte becomes two lower-case digits, zero included, so 0x00 gives 00 and 0xAB gives ab;
    // empty input gives empty output.
    EXPECT_EQ(hex_lower(std::string("\x00\xAB", 2)), "00ab");
    EXPECT_EQ(hex_lower(""), "");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace orlix
