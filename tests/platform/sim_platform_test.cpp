// The simulated machine's Win32-level answers.

#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "sim_machine_fixture.h"

namespace orlix::testing {
namespace {

using namespace std::chrono_literals;
using platform::DeviceEvent;
using platform::DeviceInterfaceClass;
using platform::DeviceNotification;
using platform::KnownFolder;

using SimPlatformTest = SimMachineTest;

// The committed machine lists System first with no executable path, and add_process appends, so
// the new entry is last. The client's own entry is found by name and carries the real pid of this
// test process, which is also what own_pid reports.
TEST_F(SimPlatformTest, ProcessSnapshotReadsTheMachineWithSelfAsThisProcess) {
    add_process(7001, "TeamViewer.exe");
    const auto processes = platform().processes().snapshot();
    const auto self = std::find_if(processes.begin(), processes.end(),
                                   [](const auto& p) { return p.name == "app-orlix-halvane.exe"; });
    ASSERT_NE(self, processes.end());
    EXPECT_EQ(self->pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(processes.front().name, "System");
    EXPECT_FALSE(processes.front().executable_path.has_value());
    EXPECT_EQ(processes.back().name, "TeamViewer.exe");
    EXPECT_EQ(processes.back().executable_path, "C:\\Users\\candidate\\TeamViewer.exe");
    EXPECT_EQ(platform().processes().own_pid(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(platform().processes().own_executable_path(), "C:\\Program Files\\Orlix Halvane\\app-orlix-halvane.exe");
}

TEST_F(SimPlatformTest, TerminateRemovesAProcessButNotAProtectedOneOrItself) {
    add_process(7001, "anydesk.exe");
    EXPECT_TRUE(platform().processes().terminate(7001));
    EXPECT_FALSE(platform().processes().terminate(7001));
    EXPECT_FALSE(platform().processes().terminate(812));  // csrss.exe is protected
    EXPECT_FALSE(platform().processes().terminate(static_cast<std::uint32_t>(::getpid())));
    // One process was added and one removed, so the list is back to the committed machine's 19.
    // The refused calls changed nothing.
    EXPECT_EQ(machine()["processes"].size(), 19u);
}

TEST_F(SimPlatformTest, SessionsAndTheirEnumerationFailure) {
    const auto sessions = platform().sessions().enumerate();
    ASSERT_TRUE(sessions.has_value());
    ASSERT_EQ(sessions->size(), 3u);
    EXPECT_EQ((*sessions)[1].id, 1u);
    EXPECT_EQ((*sessions)[1].state, static_cast<std::uint32_t>(platform::SessionState::Active));
    EXPECT_EQ((*sessions)[2].state, static_cast<std::uint32_t>(platform::SessionState::Listen));
    EXPECT_FALSE(platform().sessions().own_session_is_remote());
    // With enumeration_fails set, enumerate gives no value at all rather than an empty list.
    change_machine([](nlohmann::json& m) { m["sessions"]["enumeration_fails"] = true; });
    EXPECT_FALSE(platform().sessions().enumerate().has_value());
}

TEST_F(SimPlatformTest, ForegroundOwnerIsSelfAnotherPidUnreadableOrNone) {
    EXPECT_EQ(platform().foreground().owner_pid(), static_cast<std::uint32_t>(::getpid()));
    change_machine([](nlohmann::json& m) { m["foreground_window"]["owner_pid"] = 3888; });
    EXPECT_EQ(platform().foreground().owner_pid(), 3888u);
    // A window whose owner is null reads as pid 0, while no foreground window at all gives no
    // value, so callers can tell the two cases apart.
    change_machine([](nlohmann::json& m) { m["foreground_window"]["owner_pid"] = nullptr; });
    EXPECT_EQ(platform().foreground().owner_pid(), 0u);
    change_machine([](nlohmann::json& m) { m["foreground_window"] = nullptr; });
    EXPECT_FALSE(platform().foreground().owner_pid().has_value());
}

TEST_F(SimPlatformTest, FilesByWindowsPathWithoutCase) {
    auto& files = platform().files();
    // Paths match without regard to case and with either slash. A folder counts for metadata, but
    // open_for_reading refuses it, as the last check of this test shows.
    EXPECT_TRUE(files.metadata_readable("c:\\windows\\system32\\drivers\\ACPI.SYS"));
    EXPECT_TRUE(files.metadata_readable("C:/Windows/System32/drivers"));
    EXPECT_FALSE(files.metadata_readable("C:\\Windows\\System32\\drivers\\vmci.sys"));

    auto source = files.open_for_reading("C:\\Windows\\explorer.exe");
    ASSERT_NE(source, nullptr);
    char buffer[64];
    const auto got = source->read(buffer, sizeof buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(buffer, *got), "MZ explorer");
    // A second read at the end of the file returns 0 bytes, not an error.
    EXPECT_EQ(source->read(buffer, sizeof buffer), 0u);

    // The client's own executable is the real binary of this process.
    auto self = files.open_for_reading("C:\\Program Files\\Orlix Halvane\\app-orlix-halvane.exe");
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(self->read(buffer, 4), 4u);
    // The self path maps to the running test binary, so this check holds only where the tests are
    // built as ELF.
    EXPECT_EQ(std::string(buffer, 4), "\x7f" "ELF");
    EXPECT_EQ(files.open_for_reading("C:\\Windows\\System32\\drivers"), nullptr);
}

TEST_F(SimPlatformTest, KnownFoldersCpuidAndDisplays) {
    EXPECT_EQ(platform().folders().path(KnownFolder::System), "C:\\Windows\\System32");
    EXPECT_EQ(platform().folders().path(KnownFolder::RoamingAppData), "C:\\Users\\candidate\\AppData\\Roaming");
    EXPECT_EQ(platform().cpu().cpuid(1, 0).ecx & 0x80000000u, 0u);
    EXPECT_EQ(platform().cpu().cpuid(0x40000000, 0).ebx, 0u);

    const auto paths = platform().displays().active_paths();
    ASSERT_TRUE(paths.has_value());
    ASSERT_EQ(paths->size(), 1u);
    EXPECT_EQ((*paths)[0].output_technology, 11u);
    EXPECT_EQ((*paths)[0].flags, platform::kDisplayPathActive);
    change_machine([](nlohmann::json& m) {
        m["display"]["paths"].push_back({{"output_technology", -1}});
        m["display"]["monitors"].push_back({{"physical_monitors", nullptr}});
    });
    // A stored -1 comes back as 0xFFFFFFFF, so the output technology is read as a 32-bit unsigned
    // value that wraps.
    EXPECT_EQ((*platform().displays().active_paths())[1].output_technology, 0xFFFFFFFFu);
    // physical_monitor_counts gives one entry per monitor, and a null count becomes nullopt rather
    // than 0.
    EXPECT_EQ(platform().displays().physical_monitor_counts(),
              (std::vector<std::optional<std::uint32_t>>{1u, std::nullopt}));
    change_machine([](nlohmann::json& m) { m["display"]["config_fails"] = true; });
    EXPECT_FALSE(platform().displays().active_paths().has_value());
}

TEST_F(SimPlatformTest, ToolMarkedMissingGetsAPathWhereNothingIs) {
    // A tool's path is the tools folder joined to the tool's name with a forward slash.
    EXPECT_EQ(platform().tools().path_of(platform::Tool::Reg), std::string(ORLIX_SIM_TOOLS_DIR) + "/reg");
    set_fault("powershell", "missing");
    // A missing fault changes only that tool's path, which then names nothing on disk; Cmd still
    // resolves to a real file.
    EXPECT_FALSE(std::filesystem::exists(platform().tools().path_of(platform::Tool::PowerShell)));
    EXPECT_TRUE(std::filesystem::exists(platform().tools().path_of(platform::Tool::Cmd)));
}

// The answer's single field is true only for vk 0x56, which deliver then reports as swallowed.
platform::KeyAnswer swallow_v(const platform::KeyEvent& event) { return {event.vk == 0x56}; }

platform::KeyEvent key_down(std::uint32_t vk) {
    platform::KeyEvent event;
    event.message = platform::kWmKeyDown;
    event.vk = vk;
    return event;
}

TEST_F(SimPlatformTest, KeyboardHookFiltersOnItsOwnThreadUntilQuit) {
    auto& hook = platform().sim_keyboard_hook();
    std::promise<std::uint32_t> installed;
    // Installing the hook, running the message loop and removing the hook all happen on the guard
    // thread. The promise carries the hook's thread id back, with 0 standing for a failed install,
    // so the main thread always gets a value to wait on.
    std::thread guard([&] {
        auto id = hook.install_on_this_thread(swallow_v, nullptr);
        installed.set_value(id.ok() ? *id : 0);
        hook.run_message_loop();
        hook.remove_from_this_thread();
    });
    const std::uint32_t thread_id = installed.get_future().get();
    ASSERT_NE(thread_id, 0u);
    // deliver returns true when the hook swallowed the key and false when it let the key through.
    EXPECT_TRUE(hook.deliver(key_down(0x56)));
    EXPECT_FALSE(hook.deliver(key_down(0x41)));
    EXPECT_TRUE(hook.post_quit(thread_id).ok());
    guard.join();
    EXPECT_EQ(hook.installed_hooks(), 0u);
    // With no hook installed, nothing is swallowed, and posting quit to a thread that has no loop
    // fails.
    EXPECT_FALSE(hook.deliver(key_down(0x56)));
    EXPECT_FALSE(hook.post_quit(thread_id).ok());

    change_machine([](nlohmann::json& m) { m["keyboard_hook"]["install_fails"] = true; });
    // install_fails makes the install report the system's access-denied text.
    EXPECT_EQ(hook.install_on_this_thread(swallow_v, nullptr).error(), "Access is denied.");
}

platform::KeyAnswer send_win_release_again(const platform::KeyEvent& event) {
    // All three answer fields are true only for vk 0x5B. In the next test, deliver then reports
    // that key as not swallowed, because the hook sends it again to the window.
    return {event.vk == 0x5B, event.vk == 0x5B, event.vk == 0x5B};
}

TEST_F(SimPlatformTest, AKeyTheHookSendsAgainReachesTheWindow) {
    auto& hook = platform().sim_keyboard_hook();
    std::promise<std::uint32_t> installed;
    std::thread guard([&] {
        auto id = hook.install_on_this_thread(send_win_release_again, nullptr);
        installed.set_value(id.ok() ? *id : 0);
        hook.run_message_loop();
        hook.remove_from_this_thread();
    });
    const std::uint32_t thread_id = installed.get_future().get();
    ASSERT_NE(thread_id, 0u);
    EXPECT_FALSE(hook.deliver(key_down(0x5B)));
    EXPECT_TRUE(hook.post_quit(thread_id).ok());
    guard.join();
}

TEST_F(SimPlatformTest, DeviceChangesInTheMachineBecomeNotifications) {
    // The source watches the machine, given 20ms here, and run calls back on the watcher thread
    // until stop. The seen vector is shared with the test thread, so both sides lock mutex.
    sim::SimDeviceNotifications source(platform().machine(), 20ms);
    std::mutex mutex;
    std::vector<DeviceNotification> seen;
    std::thread watcher([&] {
        (void)source.run([&](const DeviceNotification& n) {
            std::lock_guard lock(mutex);
            seen.push_back(n);
        });
    });
    auto wait_for = [&](std::size_t count) {
        // Polls up to 200 times, 10 ms apart, so each wait gives up after about 2 seconds.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(mutex);
                if (seen.size() >= count) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    // Gives the source time to read the machine before the device is added, so the device shows up
    // as an arrival.
    std::this_thread::sleep_for(60ms);
    change_machine([](nlohmann::json& m) {
        m["pnp_devices"].push_back({{"instance_id", "USB\\VID_0781&PID_5583\\4C530001"},
                                    {"class", "DiskDrive"},
                                    {"friendly_name", "SanDisk Ultra Fit"},
                                    {"present", true}});
    });
    ASSERT_TRUE(wait_for(1));
    change_machine([](nlohmann::json& m) {
        // Removing the device and adding a display path in one update yields two more
        // notifications: a removal, then a display change, in the order checked below.
        m["pnp_devices"].erase(m["pnp_devices"].size() - 1);
        m["display"]["paths"].push_back({{"output_technology", "hdmi"}});
    });
    ASSERT_TRUE(wait_for(3));
    source.stop();
    watcher.join();

    const std::string path = "\\\\?\\USB#VID_0781&PID_5583#4C530001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    EXPECT_EQ(seen[0].event, DeviceEvent::Arrival);
    EXPECT_EQ(seen[0].interface_class, DeviceInterfaceClass::UsbDevice);
    EXPECT_EQ(seen[0].name, path);
    EXPECT_EQ(seen[1].event, DeviceEvent::RemoveComplete);
    EXPECT_EQ(seen[1].name, path);
    EXPECT_EQ(seen[2].event, DeviceEvent::DisplayChange);
    EXPECT_FALSE(seen[2].name.has_value());
}

TEST_F(SimPlatformTest, ClipboardHistoryClearKeepsPinnedItemsAndDeleteEmptiesIt) {
    change_machine([](nlohmann::json& m) {
        m["clipboard_history"]["items"] = {{{"text", "a"}}, {{"text", "b"}, {"pinned", true}}};
    });
    // clear_history keeps pinned items, so of a and b only the pinned b remains;
    // delete_every_history_item then removes pinned items too.
    EXPECT_TRUE(platform().clipboard_history().clear_history());
    EXPECT_EQ(machine()["clipboard_history"]["items"].size(), 1u);
    platform().clipboard_history().delete_every_history_item();
    EXPECT_TRUE(machine()["clipboard_history"]["items"].empty());
    change_machine([](nlohmann::json& m) { m["clipboard_history"]["fails"] = true; });
    EXPECT_FALSE(platform().clipboard_history().clear_history());
}

}  // namespace
}  // namespace orlix::testing
