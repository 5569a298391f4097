#pragma once
// The one door to the operating system. Every probe and control asks Windows
// through these interfaces: the Windows implementation calls Win32 and starts
// the real tools; the simulated one answers from a machine file on Linux.

#include <chrono>
#include <string>
#include <vector>

#include "child_runner.h"
#include "clipboard_history.h"
#include "cpu.h"
#include "device_notifications.h"
#include "displays.h"
#include "files.h"
#include "foreground.h"
#include "keyboard_hook.h"
#include "known_folders.h"
#include "processes.h"
#include "sessions.h"
#include "tools.h"
#include "window_control.h"

namespace orlix::platform {

class Platform {
public:
    virtual ~Platform() = default;
    virtual ToolLocations& tools() = 0;
    virtual ProcessTable& processes() = 0;
    virtual TerminalSessions& sessions() = 0;
    virtual ForegroundWindow& foreground() = 0;
    virtual Displays& displays() = 0;
    virtual Cpu& cpu() = 0;
    virtual FileSystem& files() = 0;
    virtual KnownFolders& folders() = 0;
    virtual KeyboardHookBackend& keyboard_hook() = 0;
    virtual DeviceNotificationSource& device_notifications() = 0;
    virtual ClipboardHistoryStore& clipboard_history() = 0;
    virtual WindowControl& window_control() = 0;
};

// The process-wide platform: Windows on Windows, the simulated machine
// elsewhere. Created on first use, never freed.
Platform& platform();

// Runs one of the tools hidden, through the child runner.
Result<ChildExit> run_tool(Platform& platform, Tool tool, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds deadline);

// Runs "powershell" with the arguments powershell_arguments gives: the
// statement that makes its output UTF-8, then the script. A script that
// cannot be given to PowerShell is not run.
Result<ChildExit> run_powershell(Platform& platform, const std::string& script,
                                 std::chrono::milliseconds deadline = kBlockingPoolDeadline);

// "<tool> exited with status N", or "<tool> ended without an exit status".
std::string exit_status_text(Tool tool, const ChildExit& run);

// What a tool that ran but failed has to say: its error output without
// surrounding white space or, when that is empty, its exit_status_text.
std::string failed_run_text(Tool tool, const ChildExit& run);

}  // namespace orlix::platform
