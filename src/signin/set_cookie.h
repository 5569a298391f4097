#pragma once
// The Set-Cookie values of an activation answer: the byte filter, the parser
// and the choice of the cookie that carries the activation token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace orlix {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

enum class SameSite { Strict, Lax, None };

struct SetCookie {
    std::string name;
    std::string value;
    std::optional<std::string> domain;  // as written, leading dots included; never empty
    std::optional<std::string> path;
    std::optional<SameSite> same_site;  // an unknown SameSite value counts as absent
    std::optional<std::string> expires; // the date text as written
    std::optional<std::int64_t> max_age_seconds;  // negative values read as 0, overflow as the maximum
    bool secure = false;
    bool http_only = false;
};

inline constexpr std::string_view kMissingPairReason = "the cookie is missing a name/value pair";
inline constexpr std::string_view kEmptyNameReason = "the cookie's name is empty";

// Every Set-Cookie value in header order, without those that hold any byte
// other than tab or 0x20..0x7E.
std::vector<std::string> collect_set_cookie_values(const HeaderList& headers);

// Parses one Set-Cookie value; the error is one of the two reasons above.
Result<SetCookie> parse_set_cookie(std::string_view text);

// The values that parse, in order; the others are left out silently.
std::vector<SetCookie> parse_set_cookies(const std::vector<std::string>& values);

// The activation token's cookie: the first named "jwt" in any ASCII case, else
// the only cookie when exactly one parsed, else none.
const SetCookie* choose_token_cookie(const std::vector<SetCookie>& cookies);

inline constexpr std::string_view kTokenCookieName = "jwt";

}  // namespace orlix
