#pragma once
// The two child web views of exam mode and the overlay channel: the overlay
// strip ("exam-overlay", an app page) across the top fifth of the calling
// window, the exam site ("exam-content", a remote page with nothing of the
// host) below it, and the events between the overlay and the main page.

#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>

#include "core/command.h"
#include "session/overlay_update.h"

namespace orlix {

class Host;

inline constexpr const char* kExamOverlayLabel = "exam-overlay";
inline constexpr const char* kExamContentLabel = "exam-content";
inline constexpr const char* kMainLabel = "main";

// The create commands run on a task thread; their window work runs on the UI
// thread while they wait. The rest run on the UI thread.
Outcome create_exam_overlay(Host& host, const std::string& window_label, std::uint32_t max_strikes);
Outcome create_exam_webview(Host& host, const std::string& window_label, const std::string& exam_url);
Outcome destroy_exam_overlay(Host& host);
Outcome destroy_exam_webview(Host& host);
Outcome navigate_exam_webview(Host& host, const std::string& url);
Outcome eval_exam_webview(Host& host, const std::string& js);
Outcome update_overlay(Host& host, const session::OverlayUpdate& update);
Outcome request_end_exam(Host& host);

// An absolute URL, or the parser's text ("relative URL without a base",
// "empty host", or Qt's description of the fault).
Result<QUrl> parse_absolute_url(const std::string& text);
// The URL's origin as a page's location.origin writes it, for http and https;
// none for other schemes, whose origins are opaque.
std::optional<std::string> web_origin(const QUrl& url);

}  // namespace orlix
