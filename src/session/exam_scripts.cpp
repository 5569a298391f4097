/*
 * Builds the JavaScript that the exam views run. There are two fixed scripts: one makes fullscreen
 * requests succeed at once and reports the page as fullscreen, and the other swallows print,
 * reload and related keys, the context menu, and print calls. Other scripts are generated at run
 * time: one sets the strike limit, and others store or remove the activation token for a single
 * origin. Each generated script passes every text value through JSON quoting, so no origin or
 * token can end its string literal. The token scripts are function expressions with their call and
 * arguments appended.
 */
#include "exam_scripts.h"

#include <nlohmann/json.hpp>

namespace orlix::session {
namespace {

// A JavaScript string literal for any text: JSON's quoting is a subset of
// JavaScript's, and invalid UTF-8 becomes U+FFFD instead of breaking out.
std::string js_string(std::string_view text) {
    // An indent of -1 writes no line breaks, and ensure_ascii false leaves valid non-ASCII
    // characters unescaped.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Keeps the requesting element in a closure variable and fires both the standard and the
// webkit-prefixed change events. It also makes availWidth and availHeight equal the full screen
// size.
constexpr std::string_view kFullscreenShim = R"JS((function () {
  var fakeElement = null;
  function fireChange() {
    document.dispatchEvent(new Event('fullscreenchange', { bubbles: true }));
    document.dispatchEvent(new Event('webkit' + 'fullscreenchange', { bubbles: true }));
  }
  function requestFullscreen() {
    fakeElement = this;
    fireChange();
    return Promise.resolve();
  }
  function exitFullscreen() {
    fakeElement = null;
    fireChange();
    return Promise.resolve();
  }
  Element.prototype.requestFullscreen = requestFullscreen;
  Element.prototype.webkitRequestFullscreen = requestFullscreen;
  Element.prototype.webkitRequestFullScreen = requestFullscreen;
  Document.prototype.exitFullscreen = exitFullscreen;
  Document.prototype.webkitExitFullscreen = exitFullscreen;
  Document.prototype.webkitCancelFullScreen = exitFullscreen;
  function getter(name, read) {
    Object.defineProperty(Document.prototype, name, { configurable: true, get: read });
  }
  getter('fullscreenElement', function () { return fakeElement; });
  getter('webkitFullscreenElement', function () { return fakeElement; });
  getter('fullscreenEnabled', function () { return true; });
  getter('webkitFullscreenEnabled', function () { return true; });
  getter('fullscreen', function () { return fakeElement !== null; });
  getter('webkitIsFullScreen', function () { return fakeElement !== null; });
  if (typeof screen !== 'undefined' && screen) {
    Object.defineProperty(screen, 'availWidth', { configurable: true, get: function () { return screen.width; } });
    Object.defineProperty(screen, 'availHeight', { configurable: true, get: function () { return screen.height; } });
  }
})();
)JS";

constexpr std::string_view kHotkeyBlocker = R"JS((function () {
  function lower(value) { return value == null ? '' : String(value).toLowerCase(); }
  function isBlocked(e) {
    if (!e) return false;
    var k = lower(e.key), c = lower(e.code), command = e.ctrlKey || e.metaKey;
    if (command && (k === 'p' || c === 'keyp')) return true;
    if (command && (k === 'r' || c === 'keyr')) return true;
    if (k === 'f5' || c === 'f5') return true;
    if (e.metaKey && (k === 'g' || c === 'keyg')) return true;
    return false;
  }
  function swallow(e) {
    e.preventDefault();
    e.stopPropagation();
    if (typeof e.stopImmediatePropagation === 'function') e.stopImmediatePropagation();
  }
  function onKey(e) { if (isBlocked(e)) swallow(e); }
  ['keydown', 'keyup', 'keypress'].forEach(function (type) { window.addEventListener(type, onKey, true); });
  ['keydown', 'keyup', 'keypress'].forEach(function (type) { document.addEventListener(type, onKey, true); });
  window.addEventListener('contextmenu', swallow, true);
  document.addEventListener('contextmenu', swallow, true);
  function nothing() {}
  try { window.print = nothing; } catch (e) {}
  try { self.print = nothing; } catch (e) {}
  try { Window.prototype.print = nothing; } catch (e) {}
  try { window.location.reload = nothing; } catch (e) {}
  try { Location.prototype.reload = nothing; } catch (e) {}
  if (typeof document.execCommand === 'function') {
    var execCommand = document.execCommand;
    document.execCommand = function (command) {
      var name = lower(command);
      if (name === 'print' || name === 'saveas') return false;
      return execCommand.apply(document, arguments);
    };
  }
  window.addEventListener('beforeprint', swallow, true);
  window.addEventListener('afterprint', swallow, true);
})();
)JS";

// Runs only in the top frame, and only when the page origin equals ORIGIN exactly. The token goes
// both to localStorage and to a URI-encoded secure cookie, which browsers send only over HTTPS.
constexpr std::string_view kTokenInjection = R"JS((function (ORIGIN, KEY, TOKEN) {
  if (window.top !== window || window.location.origin !== ORIGIN) return;
  try {
    localStorage.setItem(KEY, TOKEN);
    document.cookie = KEY + '=' + encodeURIComponent(TOKEN) + '; path=/; secure; samesite=lax';
  } catch (e) {
    console.error('[Orlix] auth token injection failed', e);
  }
}))JS";

// Unlike injection, removal also runs in frames whose origin matches. Each step has its own try,
// so a failing localStorage still lets the cookie expire through max-age=0.
constexpr std::string_view kTokenRemoval = R"JS((function (ORIGIN, KEY) {
  if (window.location.origin !== ORIGIN) return;
  try { localStorage.removeItem(KEY); } catch (e) {}
  try { document.cookie = KEY + '=; path=/; secure; samesite=lax; max-age=0'; } catch (e) {}
}))JS";

}  // namespace

const std::string_view FULLSCREEN_SHIM_SCRIPT = kFullscreenShim;
const std::string_view HOTKEY_BLOCKER_SCRIPT = kHotkeyBlocker;

// 3 gives "window.__MAX_STRIKES__ = 3;"; the value is a plain number and needs no quoting.
std::string max_strikes_script(std::uint32_t max_strikes) {
    return "window.__MAX_STRIKES__ = " + std::to_string(max_strikes) + ";";
}

// The result reads (function (ORIGIN, KEY, TOKEN) {...})("origin", "key", "token"); with KEY taken
// from kTokenKey.
std::string token_injection_script(std::string_view exam_origin, std::string_view token) {
    return std::string(kTokenInjection) + "(" + js_string(exam_origin) + ", " + js_string(kTokenKey) + ", " +
           js_string(token) + ");\n";
}

std::string token_removal_script(std::string_view exam_origin) {
    return std::string(kTokenRemoval) + "(" + js_string(exam_origin) + ", " + js_string(kTokenKey) + ");\n";
}

}  // namespace orlix::session
