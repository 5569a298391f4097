/*
 * Filters, parses and chooses among Set-Cookie values. collect_set_cookie_values keeps the
 * Set-Cookie headers whose bytes are all allowed, and parse_set_cookies runs parse_set_cookie on
 * each, dropping failures. choose_token_cookie then picks the token cookie from the result.
 * parse_set_cookie splits the name=value pair before the first semicolon and passes each later
 * segment to apply_attribute, which fills the fields, matching attribute names in any ASCII case.
 */
#include "set_cookie.h"

#include <charconv>
#include <limits>

namespace orlix {
namespace {

// Only space and tab count as whitespace, so a line break or other control character stays in the
// text.
bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// ASCII-only folding that does not depend on the locale, unlike std::tolower.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Rejects control bytes other than tab, DEL, and every byte at or above 0x80.
bool allowed_cookie_byte(unsigned char byte) { return byte == '\t' || (byte >= 0x20 && byte <= 0x7E); }

// Max-Age: digits with an optional minus. A negative age means "already
// expired" and reads as 0; an age too large for 64 bits reads as the largest.
std::optional<std::int64_t> parse_max_age(std::string_view text) {
    // "-5" gives 0, "-" or "+5" give nothing, "007" gives 7, and twenty nines give the 64-bit
    // maximum.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    if (negative) return 0;
    std::int64_t seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The text holds only digits at this point, so out_of_range is the only error from_chars can
    // report.
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
    return seconds;
}

// A later attribute overwrites an earlier one of the same name. Unknown keys and unusable values
// are ignored. "Secure=x" still sets secure, because only the key is compared.
void apply_attribute(SetCookie& cookie, std::string_view attribute) {
    std::string_view key = attribute;
    std::optional<std::string_view> value;
    if (auto equals = attribute.find('='); equals != std::string_view::npos) {
        key = attribute.substr(0, equals);
        value = trim(attribute.substr(equals + 1));
    }
    key = trim(key);

    if (equals_ignoring_ascii_case(key, "secure")) {
        cookie.secure = true;
    } else if (equals_ignoring_ascii_case(key, "httponly")) {
        cookie.http_only = true;
    } else if (!value) {
        return;  // the remaining attributes need a value
    } else if (equals_ignoring_ascii_case(key, "max-age")) {
        if (auto seconds = parse_max_age(*value)) cookie.max_age_seconds = seconds;
    } else if (equals_ignoring_ascii_case(key, "domain")) {
        // An empty Domain leaves any earlier domain unchanged.
        if (!value->empty()) cookie.domain = std::string(*value);
    } else if (equals_ignoring_ascii_case(key, "path")) {
        cookie.path = std::string(*value);
    } else if (equals_ignoring_ascii_case(key, "samesite")) {
        if (equals_ignoring_ascii_case(*value, "strict")) cookie.same_site = SameSite::Strict;
        else if (equals_ignoring_ascii_case(*value, "lax")) cookie.same_site = SameSite::Lax;
        else if (equals_ignoring_ascii_case(*value, "none")) cookie.same_site = SameSite::None;
    } else if (equals_ignoring_ascii_case(key, "expires")) {
        // The date is kept as text; it is not parsed.
        cookie.expires = std::string(*value);
    }
}

}  // namespace

std::vector<std::string> collect_set_cookie_values(const HeaderList& headers) {
    std::vector<std::string> kept;
    for (const auto& [name, value] : headers) {
        if (!equals_ignoring_ascii_case(name, "set-cookie")) continue;
        bool clean = true;
        // One disallowed byte anywhere drops the whole value.
        for (unsigned char byte : value) clean = clean && allowed_cookie_byte(byte);
        if (clean) kept.push_back(value);
    }
    return kept;
}

Result<SetCookie> parse_set_cookie(std::string_view text) {
    const auto first_semicolon = text.find(';');
    // Without a semicolon, substr with npos takes the whole text.
    const std::string_view pair = text.substr(0, first_semicolon);
    const auto equals = pair.find('=');
    // "abc" fails with the missing-pair reason, and "=v" fails below with the empty-name reason.
    if (equals == std::string_view::npos) return Error{std::string(kMissingPairReason)};

    SetCookie cookie;
    cookie.name = std::string(trim(pair.substr(0, equals)));
    if (cookie.name.empty()) return Error{std::string(kEmptyNameReason)};
    // Only the first '=' splits the pair, so "a=b=c" gives name "a" and value "b=c". Quotes are
    // kept.
    cookie.value = std::string(trim(pair.substr(equals + 1)));

    if (first_semicolon == std::string_view::npos) return cookie;
    std::string_view rest = text.substr(first_semicolon + 1);
    // Empty segments, as in ";;" or a trailing ";", give an empty key that matches nothing.
    while (true) {
        const auto next = rest.find(';');
        apply_attribute(cookie, rest.substr(0, next));
        if (next == std::string_view::npos) break;
        rest.remove_prefix(next + 1);
    }
    return cookie;
}

std::vector<SetCookie> parse_set_cookies(const std::vector<std::string>& values) {
    std::vector<SetCookie> cookies;
    for (const auto& value : values)
        if (auto cookie = parse_set_cookie(value)) cookies.push_back(std::move(*cookie));
    return cookies;
}

// The pointer points into the vector and stays valid only while the vector is unchanged. For
// example, two cookies with neither named jwt give null.
const SetCookie* choose_token_cookie(const std::vector<SetCookie>& cookies) {
    for (const auto& cookie : cookies)
        if (equals_ignoring_ascii_case(cookie.name, kTokenCookieName)) return &cookie;
    if (cookies.size() == 1) return &cookies.front();
    return nullptr;
}

}  // namespace orlix
