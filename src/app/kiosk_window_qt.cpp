/*
 * Carries out the kiosk window controls on a Qt host window, and passes the application's key
 * events through the platform keyboard hook. Each QtKioskWindow method looks up its window by
 * label on the UI thread through on_window, so a window that has closed meanwhile yields "window
 * not found". Sizes and positions given in physical pixels are divided by the window's device
 * pixel ratio before Qt sees them. ApplicationKeyGuard turns each key press and release into a
 * platform key event, and the hook's answer decides whether Qt stops it.
 */
#include "kiosk_window_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

#include "host.h"
#include "platform/platform.h"

namespace orlix {
namespace {

constexpr int kMaxWidgetSize = 16777215;  // QWIDGETSIZE_MAX

Error window_missing(const std::string& label) { return Error{"window not found: " + label}; }

// Runs `work` on the window's UI thread with the window, or answers that the
// window has gone.
Status on_window(Host& host, const std::string& label, const std::function<Status(HostWindow&)>& work) {
    // Stays "window not found" unless the window exists when the UI-thread step runs. Reading
    // status afterwards relies on run_on_ui_thread having finished the step by the time it
    // returns.
    Status status = window_missing(label);
    host.run_on_ui_thread([&] {
        if (HostWindow* window = host.window(label)) status = work(*window);
    });
    return status;
}

void unmaximize(HostWindow& window) {
    // Clears both the maximised and full-screen bits and keeps any other state bits as they are.
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        window.setWindowState(window.windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Changing a window flag hides a visible window; show it again.
void set_flag(HostWindow& window, Qt::WindowType flag, bool on) {
    // Returns early when the flag already has the wanted value, so the window is not hidden and
    // reshown for nothing.
    if (window.windowFlags().testFlag(flag) == on) return;
    const bool visible = window.isVisible();
    window.setWindowFlag(flag, on);
    if (visible) window.show();
}

// A window counts as fixed when its minimum and maximum sizes are equal, as set_resizable(false)
// makes them.
bool is_fixed(const HostWindow& window) { return window.minimumSize() == window.maximumSize(); }

void apply_size(HostWindow& window, QSize size) {
    unmaximize(window);
    // A fixed window gets the new fixed size, because a plain resize would be held to the old
    // minimum and maximum.
    if (is_fixed(window)) window.setFixedSize(size);
    else window.resize(size);
}

}  // namespace

QtKioskWindow::QtKioskWindow(Host& host, std::string window_label) : host_(host), label_(std::move(window_label)) {}

Status QtKioskWindow::set_focus() {
    return on_window(host_, label_, [](HostWindow& window) -> Status {
        window.raise();
        window.activateWindow();
        // The web view that has the keyboard keeps it: the exam site must
        // go on receiving what the candidate types.
        if (!window.focusWidget() && window.main_view()) window.main_view()->setFocus();
        return ok_status();
    });
}

Status QtKioskWindow::set_content_protected(bool on) {
    return on_window(host_, label_, [on](HostWindow& window) -> Status {
        window.set_display_affinity(on ? platform::kDisplayAffinityExcludeFromCapture
                                       : platform::kDisplayAffinityNone);
        return ok_status();
    });
}

Status QtKioskWindow::set_decorations(bool on) {
    return on_window(host_, label_, [on](HostWindow& window) -> Status {
        set_flag(window, Qt::FramelessWindowHint, !on);
        return ok_status();
    });
}

Status QtKioskWindow::set_always_on_top(bool on) {
    return on_window(host_, label_, [on](HostWindow& window) -> Status {
        set_flag(window, Qt::WindowStaysOnTopHint, on);
        return ok_status();
    });
}

Status QtKioskWindow::set_resizable(bool on) {
    return on_window(host_, label_, [on](HostWindow& window) -> Status {
        if (on) {
            // Opens the minimum and maximum to Qt's full range, undoing an earlier fixed size.
            window.setMinimumSize(0, 0);
            window.setMaximumSize(kMaxWidgetSize, kMaxWidgetSize);
        } else {
            // The current size becomes both the minimum and the maximum.
            window.setFixedSize(window.size());
        }
        return ok_status();
    });
}

Result<std::optional<kiosk::MonitorArea>> QtKioskWindow::current_monitor() {
    std::optional<kiosk::MonitorArea> area;
    auto status = on_window(host_, label_, [&area](HostWindow& window) -> Status {
        if (QScreen* screen = window.screen()) {
            // Screen geometry is in logical pixels and is scaled to physical ones. For example,
            // 1920x1080 at ratio 1.5 gives 2880x1620, truncated toward zero.
            const qreal ratio = screen->devicePixelRatio();
            const QRect g = screen->geometry();
            area = kiosk::MonitorArea{static_cast<int>(g.x() * ratio), static_cast<int>(g.y() * ratio),
                                      static_cast<int>(g.width() * ratio), static_cast<int>(g.height() * ratio)};
        }
        // A window on no screen is not an error; the answer is then empty.
        return ok_status();
    });
    if (!status) return Error{status.error()};
    return area;
}

Status QtKioskWindow::set_physical_position(int x, int y) {
    return on_window(host_, label_, [x, y](HostWindow& window) -> Status {
        unmaximize(window);
        const qreal ratio = window.devicePixelRatioF();
        // Physical pixels to logical ones: at ratio 2, x = 301 becomes 150, with the fraction
        // dropped.
        window.move(static_cast<int>(x / ratio), static_cast<int>(y / ratio));
        return ok_status();
    });
}

Status QtKioskWindow::set_physical_size(int width, int height) {
    return on_window(host_, label_, [width, height](HostWindow& window) -> Status {
        const qreal ratio = window.devicePixelRatioF();
        apply_size(window, QSize(static_cast<int>(width / ratio), static_cast<int>(height / ratio)));
        return ok_status();
    });
}

Status QtKioskWindow::set_logical_size(int width, int height) {
    return on_window(host_, label_, [width, height](HostWindow& window) -> Status {
        apply_size(window, QSize(width, height));
        return ok_status();
    });
}

Status QtKioskWindow::center() {
    return on_window(host_, label_, [](HostWindow& window) -> Status {
        QScreen* screen = window.screen();
        if (!screen) return Error{"the window is on no monitor"};
        QRect frame = window.frameGeometry();
        // Centres the frame, title bar included, within the screen's available area rather than
        // its full geometry.
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
        return ok_status();
    });
}

void QtKioskWindow::set_display_affinity(std::uint32_t affinity) {
    (void)on_window(host_, label_, [affinity](HostWindow& window) -> Status {
        window.set_display_affinity(affinity);
        return ok_status();
    });
}

void QtKioskWindow::fit_main_webview() {
    host_.run_on_ui_thread([this] {
        // Fits only when both window "main" and its web view entry exist, whatever label this
        // object holds.
        if (HostWindow* main = host_.window("main"); main && host_.webview("main")) main->fit_main_view();
    });
}

void QtKioskWindow::bring_to_foreground() {
    (void)on_window(host_, label_, [](HostWindow& window) -> Status {
        // winId gives the native handle, creating one if the window has none yet.
        platform::platform().window_control().bring_to_foreground(static_cast<std::uintptr_t>(window.winId()));
        return ok_status();
    });
}

// ---- the application's own key events -------------------------------------

namespace {

std::uint32_t virtual_key(int key) {
    // Letters and digits map to their ASCII codes, so Qt::Key_C gives 'C'. F1 to F24 count up from
    // 0x70, so F3 gives 0x72.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<std::uint32_t>(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Tab: case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Meta: case Qt::Key_Super_L: return 0x5B;
    case Qt::Key_Super_R: return 0x5C;
    case Qt::Key_Period: return 0xBE;
    // All unlisted keys share 0xFF, so the hook cannot tell them apart.
    default: return 0xFF;
    }
}

class ApplicationKeyGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        const auto type = event->type();
        // Only key presses and releases reach the hook; every other event goes on unchanged.
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QObject::eventFilter(target, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto held = key->modifiers();
        const bool alt = held.testFlag(Qt::AltModifier);
        const bool press = type == QEvent::KeyPress;
        // A held Alt selects the system variants of the down and up kinds. Shift is not passed,
        // the fourth modifier is always false, and the first field is zero.
        platform::KeyEvent hook_event{
            0,
            press ? (alt ? platform::kWmSysKeyDown : platform::kWmKeyDown)
                  : (alt ? platform::kWmSysKeyUp : platform::kWmKeyUp),
            virtual_key(key->key()),
            platform::KeyModifiers{alt, held.testFlag(Qt::ControlModifier), held.testFlag(Qt::MetaModifier), false},
            std::nullopt,
        };
        // When the hook answers true the event stops here; when it answers false, Qt delivers it.
        return platform::platform().keyboard_hook().pass_application_key(hook_event);
    }
};

}  // namespace

// The guard is parented to qApp, which owns it. As an application-wide filter, it sees key events
// bound for every object.
void install_application_key_guard() { qApp->installEventFilter(new ApplicationKeyGuard(qApp)); }

}  // namespace orlix
