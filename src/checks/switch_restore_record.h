#pragma once
// What the exam switched off and has not given back yet, kept in a small file
// of the application data folder so that it outlives the process: a client
// that is killed, crashes or is logged off in exam mode would otherwise leave
// notifications, clipboard history, Bluetooth or Hyper-V off for good.
//
// Each switch-off adds its entry before it acts; each restore removes its
// entry once it has finished, whatever its outcome, and the file goes with the
// last entry. At start-up a record that is still there means the last run
// ended without its restores: they run then, and the record is removed.
// Every write replaces the file whole (a temporary file, then a rename).

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace orlix::checks {

using platform::Platform;

// In the order the end of the exam restores them.
enum class SwitchedOff { Notifications, ClipboardHistory, Bluetooth, Hypervisor };
using SwitchedOffSet = std::set<SwitchedOff>;

inline constexpr std::string_view kRestoreRecordFile = "switched-off.json";

// "notifications", "clipboard_history", "bluetooth", "hypervisor".
std::string_view entry_name(SwitchedOff entry);

// {"switched_off":["notifications",...]}, entries in restore order.
std::string record_text(const SwitchedOffSet& entries);

// The entries of a record's text; names it does not know are skipped. None
// when the text is not a record at all.
std::optional<SwitchedOffSet> parse_record(std::string_view text);

// The application data folder the platform reports, then the file name; none
// when there is no such folder.
std::optional<std::filesystem::path> restore_record_path(Platform& platform);

class SwitchRestoreRecord {
public:
    // Adds the entry before a switch-off acts. Waits first while the
    // start-up restores run, so that they cannot undo it.
    void note(Platform& platform, SwitchedOff entry);

    // Removes the entry once its restore has finished. Once the client is
    // closing, restores are cut short, so entries stay for the next start.
    void clear(Platform& platform, SwitchedOff entry);

    // Start-up: the entries a run that ended without its restores left
    // behind, or none when it left no record. While a record is held,
    // switch-offs wait until finish_recovery.
    std::optional<SwitchedOffSet> hold_for_recovery(Platform& platform);

    // Removes the record (unless the client is closing) and lets waiting
    // switch-offs go on.
    void finish_recovery(Platform& platform);

    // Returns once no start-up restores are running. A switch-off that looks
    // at the machine before it acts calls this before it looks.
    void wait_until_recovered();

    // How many switch-offs are waiting for the start-up restores.
    std::size_t waiting_switch_offs() const;

private:
    void wait_for_recovery(std::unique_lock<std::mutex>& lock);

    // Read, change and write happen under this lock.
    mutable std::mutex mutex_;
    std::condition_variable recovered_;
    bool recovering_ = false;
    std::size_t waiting_ = 0;
};

// The process's record: every switch-off and restore keeps it.
inline SwitchRestoreRecord SWITCH_RESTORE_RECORD;

// Clears an entry when the restore that declares it returns, whatever it
// answers. A restore left by an exception keeps its entry.
class ClearedOnReturn {
public:
    ClearedOnReturn(Platform& platform, SwitchedOff entry);
    ~ClearedOnReturn();
    ClearedOnReturn(const ClearedOnReturn&) = delete;
    ClearedOnReturn& operator=(const ClearedOnReturn&) = delete;

private:
    Platform& platform_;
    SwitchedOff entry_;
    int exceptions_at_start_;
};

}  // namespace orlix::checks
