/*
 * Declares the Windows implementation of each platform interface, together with WindowsPlatform.
 * WindowsPlatform owns one instance of each implementation as a member and hands each out by
 * reference, so every caller of platform() shares the same objects for as long as the process
 * runs. Most of these classes have no state of their own and forward straight to Win32 calls.
 * WindowsDeviceNotifications is the exception: it keeps a thread id and a stop flag between run
 * and stop.
 */
#pragma once
// The platform on Windows: Win32 calls and the real tools in the system
// directory.

#include <atomic>

#include "platform/platform.h"

namespace orlix::platform::windows {

class WindowsToolLocations final : public ToolLocations {
public:
    // Builds the path under the directory that GetSystemDirectoryW returns; a Tool value outside
    // the switch gives an empty string.
    std::string path_of(Tool tool) override;
};

class WindowsProcessTable final : public ProcessTable {
public:
    // An entry's executable_path is empty when its process cannot be opened or queried.
    std::vector<ProcessInfo> snapshot() override;
    bool terminate(std::uint32_t pid) override;
    // Gives NotThatProcess when the pid no longer exists or is_expected rejects the image file
    // name, Ended on success, and Failed otherwise.
    Termination terminate_if_named(std::uint32_t pid,
                                   const std::function<bool(std::string_view)>& is_expected) override;
    std::uint32_t own_pid() override;
    // Returns nullopt when GetModuleFileNameW fails or the path does not fit even after the buffer
    // has grown past 32768 characters.
    std::optional<std::string> own_executable_path() override;
};

class WindowsTerminalSessions final : public TerminalSessions {
public:
    bool own_session_is_remote() override;
    // nullopt when enumeration fails; each state is the raw WTS_CONNECTSTATE_CLASS value.
    std::optional<std::vector<SessionInfo>> enumerate() override;
};

class WindowsForegroundWindow final : public ForegroundWindow {
public:
    // nullopt when there is no foreground window; 0 when its owner cannot be read.
    std::optional<std::uint32_t> owner_pid() override;
};

class WindowsDisplays final : public Displays {
public:
    std::optional<std::vector<DisplayPath>> active_paths() override;
    std::vector<std::optional<std::uint32_t>> physical_monitor_counts() override;
};

class WindowsCpu final : public Cpu {
public:
    CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) override;
};

class WindowsFileSystem final : public FileSystem {
public:
    bool metadata_readable(const std::string& path) override;
    std::unique_ptr<ByteSource> open_for_reading(const std::string& path) override;
};

class WindowsKnownFolders final : public KnownFolders {
public:
    std::optional<std::string> path(KnownFolder folder) override;
};

class WindowsKeyboardHook final : public KeyboardHookBackend {
public:
    Result<std::uint32_t> install_on_this_thread(KeyFilter filter, DesktopSwitchHandler on_desktop_switch,
                                                 const HookWarning& warn = {}) override;
    void run_message_loop() override;
    void remove_from_this_thread() override;
    Status post_quit(std::uint32_t thread_id) override;
};

// A hidden window on the watching thread receives the notifications.
class WindowsDeviceNotifications final : public DeviceNotificationSource {
public:
    Status run(const DeviceSink& sink, const DeviceWatchWarning& warn = {}) override;
    void stop() override;

private:
    // Both fields are atomics, so they can be read and written from different threads without a
    // lock.
    std::atomic<std::uint32_t> thread_id_{0};
    std::atomic<bool> stop_requested_{false};
};

// The WinRT clipboard-history statics, callable from any thread.
class WindowsClipboardHistory final : public ClipboardHistoryStore {
public:
    bool clear_history() override;
    void delete_every_history_item() override;
};

class WindowsWindowControl final : public WindowControl {
public:
    void set_display_affinity(std::uintptr_t native_window, std::uint32_t affinity) override;
    // Attaches to the foreground thread's input while it restores and raises the window, then
    // detaches again.
    void bring_to_foreground(std::uintptr_t native_window) override;
};

class WindowsPlatform final : public Platform {
public:
    // Each accessor returns a reference to a member, so the objects live exactly as long as the
    // platform.
    ToolLocations& tools() override { return tools_; }
    ProcessTable& processes() override { return processes_; }
    TerminalSessions& sessions() override { return sessions_; }
    ForegroundWindow& foreground() override { return foreground_; }
    Displays& displays() override { return displays_; }
    Cpu& cpu() override { return cpu_; }
    FileSystem& files() override { return files_; }
    KnownFolders& folders() override { return folders_; }
    KeyboardHookBackend& keyboard_hook() override { return keyboard_hook_; }
    DeviceNotificationSource& device_notifications() override { return device_notifications_; }
    ClipboardHistoryStore& clipboard_history() override { return clipboard_history_; }
    WindowControl& window_control() override { return window_control_; }

private:
    WindowsToolLocations tools_;
    WindowsProcessTable processes_;
    WindowsTerminalSessions sessions_;
    WindowsForegroundWindow foreground_;
    WindowsDisplays displays_;
    WindowsCpu cpu_;
    WindowsFileSystem files_;
    WindowsKnownFolders folders_;
    WindowsKeyboardHook keyboard_hook_;
    WindowsDeviceNotifications device_notifications_;
    WindowsClipboardHistory clipboard_history_;
    WindowsWindowControl window_control_;
};

}  // namespace orlix::platform::windows
