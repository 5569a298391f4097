/*
 * Serves the whitelist bytes and digest that the build emits as generated arrays. A test hook can
 * swap the text through one atomic pointer.
 */
#include "embedded_whitelist.h"

#include <atomic>
#include <cstddef>

namespace orlix {
namespace generated {
extern const char kWhitelistBytes[];
extern const std::size_t kWhitelistSize;
extern const char kWhitelistDigest[];
}  // namespace generated

namespace {

// Null except while a test swaps the text.
std::atomic<const std::string_view*> swapped_text{nullptr};

}  // namespace

std::string_view embedded_whitelist_text() {
    // Acquire pairs with the release in the test scope, so a reader sees the swapped view fully
    // written.
    if (const std::string_view* swapped = swapped_text.load(std::memory_order_acquire)) return *swapped;
    return std::string_view(generated::kWhitelistBytes, generated::kWhitelistSize);
}

std::string_view expected_whitelist_digest() { return generated::kWhitelistDigest; }

namespace testing {

ScopedWhitelistText::ScopedWhitelistText(std::string_view text)
    : text_(text), previous_(swapped_text.exchange(&text_, std::memory_order_acq_rel)) {}

ScopedWhitelistText::~ScopedWhitelistText() { swapped_text.store(previous_, std::memory_order_release); }

}  // namespace testing
}  // namespace orlix
