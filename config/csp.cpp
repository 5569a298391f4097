/*
 * Rewrites a page's Content-Security-Policy when the page is served. parse_policy splits the
 * configured policy into named directives. amend_page replaces each script and style nonce
 * placeholder in the page text with a fresh nonce and adds those nonces, plus the page's script
 * hashes, to script-src and style-src. serialize_policy then writes the directives back as text.
 * insert_policy_meta takes a finished policy string, such as the one amend_page returns, and
 * writes it into the page's head as a meta element.
 */
#include "csp.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <openssl/rand.h>

namespace orlix {
namespace {

// Splits on any run of whitespace and drops empty words, so "  a  b " gives {"a", "b"} and an
// all-blank text gives an empty list.
std::vector<std::string> split_blanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        auto end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end > pos) words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// Returns the first directive with exactly this name, or appends an empty one at the end. The
// reference points into the vector, so a later append can invalidate it.
CspDirective& directive(std::vector<CspDirective>& directives, std::string_view name) {
    for (auto& d : directives)
        if (d.name == name) return d;
    return directives.emplace_back(CspDirective{std::string(name), {}});
}

// Replaces each placeholder by a fresh nonce and returns the nonces in page order.
std::vector<std::uint64_t> fill_nonces(std::string& html, std::string_view placeholder, const NonceSource& next) {
    std::vector<std::uint64_t> nonces;
    std::size_t pos = 0;
    while ((pos = html.find(placeholder, pos)) != std::string::npos) {
        nonces.push_back(next());
        auto text = std::to_string(nonces.back());
        html.replace(pos, placeholder.size(), text);
        // Searching on from after the inserted digits keeps the search out of the replaced text.
        // Each placeholder costs one call to next, in the order the placeholders appear.
        pos += text.size();
    }
    return nonces;
}

void add_sources(CspDirective& target, const std::vector<std::uint64_t>& nonces,
                 const std::vector<std::string>& hashes) {
    // With nothing to add, the directive stays untouched. Otherwise 'self' is added once, so that
    // a directive newly created by directive() still admits the page's own files.
    if (nonces.empty() && hashes.empty()) return;
    if (std::find(target.sources.begin(), target.sources.end(), "'self'") == target.sources.end())
        target.sources.push_back("'self'");
    for (auto nonce : nonces) target.sources.push_back("'nonce-" + std::to_string(nonce) + "'");
    target.sources.insert(target.sources.end(), hashes.begin(), hashes.end());
}

// Escapes only &, " and <, which is what a value inside a double-quoted attribute needs; ' and >
// pass through unchanged.
std::string escape_attribute(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

}  // namespace

// Splits on ';' and then on blanks; the first word names the directive and the rest are its
// sources. The loop also runs once with pos equal to the size, so a last segment without ';' is
// still read, and empty segments such as ";;" are dropped. For example, "default-src 'self';
// img-src data:" gives two directives. Names keep their case, and duplicates are kept.
std::vector<CspDirective> parse_policy(std::string_view policy) {
    std::vector<CspDirective> directives;
    std::size_t pos = 0;
    while (pos <= policy.size()) {
        auto end = policy.find(';', pos);
        if (end == std::string_view::npos) end = policy.size();
        auto words = split_blanks(policy.substr(pos, end - pos));
        if (!words.empty()) {
            CspDirective d{words.front(), {words.begin() + 1, words.end()}};
            directives.push_back(std::move(d));
        }
        pos = end + 1;
    }
    return directives;
}

// Always ends with ";": an empty list gives ";", and one directive gives "script-src 'self';".
std::string serialize_policy(const std::vector<CspDirective>& directives) {
    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) out += "; ";
        out += d.name;
        for (const auto& source : d.sources) out += " " + source;
    }
    out += ";";
    return out;
}

std::uint64_t secure_random_nonce() {
    std::uint64_t value = 0;
    // Throws instead of returning a weak value; the exception leaves amend_page through
    // next_nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
        throw std::runtime_error("the system's random source failed");
    return value;
}

AmendedPage amend_page(std::string_view html, std::string_view policy, const std::vector<CspHashEntry>& hashes,
                       const NonceSource& next_nonce) {
    AmendedPage page{std::string(html), {}};
    auto directives = parse_policy(policy);
    std::vector<std::string> script_hashes;
    // Hash entries of any other kind are added to no directive.
    for (const auto& entry : hashes)
        if (entry.kind == CspHashKind::Script) script_hashes.emplace_back(entry.text);

    // Script placeholders are filled before style placeholders, so a counter source starting at 1
    // gives two script placeholders 1 and 2 and one style placeholder 3. A directive is created
    // only when it gets something to add.
    auto script_nonces = fill_nonces(page.html, kScriptNoncePlaceholder, next_nonce);
    if (!script_nonces.empty() || !script_hashes.empty())
        add_sources(directive(directives, "script-src"), script_nonces, script_hashes);
    auto style_nonces = fill_nonces(page.html, kStyleNoncePlaceholder, next_nonce);
    if (!style_nonces.empty()) add_sources(directive(directives, "style-src"), style_nonces, {});

    page.policy = serialize_policy(directives);
    return page;
}

// Looks in a lower-cased copy of the same length, so offsets carry over to the original and <HEAD>
// matches. A "<head" followed by anything but '>' or a blank is skipped. The meta goes right after
// the tag's '>'. When no head tag is found, or it never closes, a new head holding the meta is put
// in front of the whole text.
std::string insert_policy_meta(std::string_view html, std::string_view policy) {
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escape_attribute(policy) + "\">";
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t head = lower.find("<head");
    while (head != std::string::npos && head + 5 < lower.size() && lower[head + 5] != '>' &&
           !std::isspace(static_cast<unsigned char>(lower[head + 5])))
        head = lower.find("<head", head + 5);  // skip <header>
    std::string out(html);
    if (head == std::string::npos) return "<head>" + meta + "</head>" + out;
    auto close = lower.find('>', head);
    if (close == std::string::npos) return "<head>" + meta + "</head>" + out;
    out.insert(close + 1, meta);
    return out;
}

}  // namespace orlix
