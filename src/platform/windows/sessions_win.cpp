/*
 * Answers session questions from Win32: whether the client runs in a remote session, which
 * terminal sessions the local server has along with each one's id and raw connect state, and which
 * process owns the foreground window.
 */
#include <windows.h>
#include <wtsapi32.h>

#include "windows_platform.h"

namespace orlix::platform::windows {

bool WindowsTerminalSessions::own_session_is_remote() { return GetSystemMetrics(SM_REMOTESESSION) != 0; }

std::optional<std::vector<SessionInfo>> WindowsTerminalSessions::enumerate() {
    WTS_SESSION_INFOW* list = nullptr;
    DWORD count = 0;
    // The version argument must be 1. A failed call or a null list gives nullopt, so callers can
    // tell a failure from an empty list.
    if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count) || !list) return std::nullopt;
    std::vector<SessionInfo> sessions;
    sessions.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        sessions.push_back(SessionInfo{list[i].SessionId, static_cast<std::uint32_t>(list[i].State)});
    }
    WTSFreeMemory(list);
    return sessions;
}

std::optional<std::uint32_t> WindowsForegroundWindow::owner_pid() {
    HWND window = GetForegroundWindow();
    if (!window) return std::nullopt;
    DWORD pid = 0;  // stays 0 when the call fails
    GetWindowThreadProcessId(window, &pid);
    // A result of 0 means the window's owner could not be read.
    return pid;
}

}  // namespace orlix::platform::windows
