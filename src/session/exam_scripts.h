#pragma once
// The start-up scripts of the two exam views and the exam view's user agent.
// Each runs at document creation in the main frame, before the page's own
// scripts, on every new document.

#include <cstdint>
#include <string>
#include <string_view>

namespace orlix::session {

// What the exam site sees as the browser: a desktop Chrome on Windows.
inline constexpr std::string_view EXAM_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.6778.205 Safari/537.36 orlix.halvane";

// The key of the token in the exam site's local storage and cookies.
inline constexpr std::string_view kTokenKey = "jwt_token";

// Fullscreen requests succeed inside the view without changing the window.
extern const std::string_view FULLSCREEN_SHIM_SCRIPT;
// Blocks print, reload, Ctrl/Meta+P and +R, F5, Meta+G and the context menu.
extern const std::string_view HOTKEY_BLOCKER_SCRIPT;

// "window.__MAX_STRIKES__ = {max};"
std::string max_strikes_script(std::uint32_t max_strikes);

// Hands the token to the exam site: local storage and a cookie, both
// "jwt_token", but only in a top-level document whose origin is
// `exam_origin`. The token goes in as a JSON string literal and the cookie
// value percent-encoded, so that no character of it can end the script or
// add a cookie attribute.
std::string token_injection_script(std::string_view exam_origin, std::string_view token);

// Takes the token out of the exam site's local storage and cookies again,
// when the current document belongs to `exam_origin`.
std::string token_removal_script(std::string_view exam_origin);

}  // namespace orlix::session
