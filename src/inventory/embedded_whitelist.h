#pragma once
// "whitelist.json" as compiled into the program, and the SHA-256 the build
// computed from the same bytes. Nothing writes either while the program runs.

#include <string_view>

namespace orlix {

// The embedded text, CR LF line ends and final CR LF included.
std::string_view embedded_whitelist_text();

// The build's digest of the embedded text: 64 lower-case hexadecimal digits.
std::string_view expected_whitelist_digest();

namespace testing {

// Makes every reader of the embedded text see `text` instead, for the life of
// this object. The expected digest stays the build's. Tests only; not for
// concurrent use with another ScopedWhitelistText.
class ScopedWhitelistText {
public:
    explicit ScopedWhitelistText(std::string_view text);
    ~ScopedWhitelistText();
    ScopedWhitelistText(const ScopedWhitelistText&) = delete;
    ScopedWhitelistText& operator=(const ScopedWhitelistText&) = delete;

private:
    std::string_view text_;
    const std::string_view* previous_;
};

}  // namespace testing
}  // namespace orlix
