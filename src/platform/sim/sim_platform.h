#pragma once
// The platform of the simulated Windows machine: every answer is read afresh
// from the machine file, so that a test can change the machine while the
// client runs; the tools are the fake ones in the tools folder.

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>

#include "platform/platform.h"
#include "sim_settings.h"
#include "machine_file.h"

namespace orlix::sim {

using namespace orlix::platform;

class SimToolLocations final : public ToolLocations {
public:
    SimToolLocations(const MachineFile& machine, std::string tools_dir)
        : machine_(machine), tools_dir_(std::move(tools_dir)) {}
    // A tool whose fault mode is "missing" gets a path where nothing exists.
    std::string path_of(Tool tool) override;

private:
    const MachineFile& machine_;
    std::string tools_dir_;
};

class SimProcessTable final : public ProcessTable {
public:
    explicit SimProcessTable(const MachineFile& machine) : machine_(machine) {}
    std::vector<ProcessInfo> snapshot() override;
    // Removes the process from the machine. The client's own process and
    // processes marked "protected" are refused.
    bool terminate(std::uint32_t pid) override;
    std::uint32_t own_pid() override;
    std::optional<std::string> own_executable_path() override;

private:
    const MachineFile& machine_;
};

class SimTerminalSessions final : public TerminalSessions {
public:
    explicit SimTerminalSessions(const MachineFile& machine) : machine_(machine) {}
    bool own_session_is_remote() override;
    std::optional<std::vector<SessionInfo>> enumerate() override;

private:
    const MachineFile& machine_;
};

class SimForegroundWindow final : public ForegroundWindow {
public:
    explicit SimForegroundWindow(const MachineFile& machine) : machine_(machine) {}
    std::optional<std::uint32_t> owner_pid() override;

private:
    const MachineFile& machine_;
};

class SimDisplays final : public Displays {
public:
    explicit SimDisplays(const MachineFile& machine) : machine_(machine) {}
    std::optional<std::vector<DisplayPath>> active_paths() override;
    std::vector<std::optional<std::uint32_t>> physical_monitor_counts() override;

private:
    const MachineFile& machine_;
};

class SimCpu final : public Cpu {
public:
    explicit SimCpu(const MachineFile& machine) : machine_(machine) {}
    CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) override;

private:
    const MachineFile& machine_;
};

class SimFileSystem final : public FileSystem {
public:
    explicit SimFileSystem(const MachineFile& machine) : machine_(machine) {}
    bool metadata_readable(const std::string& path) override;
    std::unique_ptr<ByteSource> open_for_reading(const std::string& path) override;

private:
    const MachineFile& machine_;
};

class SimKnownFolders final : public KnownFolders {
public:
    explicit SimKnownFolders(const MachineFile& machine) : machine_(machine) {}
    std::optional<std::string> path(KnownFolder folder) override;

private:
    const MachineFile& machine_;
};

// Hooks live on threads that pump messages; a test delivers key events to
// them as Windows would, on the hook's own thread.
class SimKeyboardHook final : public KeyboardHookBackend {
public:
    explicit SimKeyboardHook(const MachineFile& machine) : machine_(machine) {}
    // The simulated machine has one desktop: the handler is never called.
    Result<std::uint32_t> install_on_this_thread(KeyFilter filter, DesktopSwitchHandler,
                                                 const HookWarning& = {}) override;
    void run_message_loop() override;
    void remove_from_this_thread() override;
    Status post_quit(std::uint32_t thread_id) override;
    bool pass_application_key(const KeyEvent& event) override { return deliver(event); }

    // Passes the event through every installed hook, newest first, as the
    // hook chain does; true when one swallowed it. Waits for the hook
    // threads to handle it.
    bool deliver(const KeyEvent& event);
    // How many hooks are installed now.
    std::size_t installed_hooks();

private:
    struct HookThread {
        KeyFilter filter = nullptr;
        bool quit = false;
        std::deque<std::pair<KeyEvent, std::uint64_t>> pending;  // event, ticket
    };
    const MachineFile& machine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint32_t, HookThread> threads_;
    std::map<std::uint64_t, bool> answers_;  // ticket to swallowed
    std::uint64_t next_ticket_ = 1;
};

// Watches the machine file and reports the differences in its USB, HID and
// monitor devices and its display paths as notifications.
class SimDeviceNotifications final : public DeviceNotificationSource {
public:
    explicit SimDeviceNotifications(const MachineFile& machine,
                                    std::chrono::milliseconds poll_interval = std::chrono::milliseconds(100))
        : machine_(machine), poll_interval_(poll_interval) {}
    Status run(const DeviceSink& sink, const DeviceWatchWarning& warn = {}) override;
    void stop() override;

private:
    const MachineFile& machine_;
    std::chrono::milliseconds poll_interval_;
    std::mutex mutex_;
    std::condition_variable stop_requested_;
    bool stopping_ = false;
};

class SimClipboardHistory final : public ClipboardHistoryStore {
public:
    explicit SimClipboardHistory(const MachineFile& machine) : machine_(machine) {}
    bool clear_history() override;
    void delete_every_history_item() override;

private:
    const MachineFile& machine_;
};

class SimWindowControl final : public WindowControl {
public:
    explicit SimWindowControl(const MachineFile& machine) : machine_(machine) {}
    void set_display_affinity(std::uintptr_t native_window, std::uint32_t affinity) override;
    void bring_to_foreground(std::uintptr_t native_window) override;

private:
    const MachineFile& machine_;
};

class SimPlatform final : public Platform {
public:
    // Exports the machine path to the environment, so that the fake tools
    // this platform starts read the same machine.
    explicit SimPlatform(SimSettings settings);

    const MachineFile& machine() const { return machine_; }
    SimKeyboardHook& sim_keyboard_hook() { return keyboard_hook_; }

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
    MachineFile machine_;
    SimToolLocations tools_;
    SimProcessTable processes_;
    SimTerminalSessions sessions_;
    SimForegroundWindow foreground_;
    SimDisplays displays_;
    SimCpu cpu_;
    SimFileSystem files_;
    SimKnownFolders folders_;
    SimKeyboardHook keyboard_hook_;
    SimDeviceNotifications device_notifications_;
    SimClipboardHistory clipboard_history_;
    SimWindowControl window_control_;
};

}  // namespace orlix::sim
