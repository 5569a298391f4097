#pragma once
// The policy of a served page: the configured policy amended with the page's
// script hashes and fresh nonces for the placeholders in its text.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_store.h"

namespace orlix {

// Tokens a page writes where the serving step puts a fresh nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__ORLIX_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__ORLIX_STYLE_NONCE__";

struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
};

std::vector<CspDirective> parse_policy(std::string_view policy);
// "name src src; name src;" as the configuration writes it.
std::string serialize_policy(const std::vector<CspDirective>& directives);

using NonceSource = std::function<std::uint64_t()>;
// 64 bits from the system's cryptographic random source.
std::uint64_t secure_random_nonce();

struct AmendedPage {
    std::string html;    // placeholders replaced by nonces
    std::string policy;  // the amended policy
};

AmendedPage amend_page(std::string_view html, std::string_view policy, const std::vector<CspHashEntry>& hashes,
                       const NonceSource& next_nonce = secure_random_nonce);

// Puts the policy into the page as the first element of <head>, because a
// custom scheme cannot send response headers on this web engine.
std::string insert_policy_meta(std::string_view html, std::string_view policy);

}  // namespace orlix
