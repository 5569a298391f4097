#pragma once
// What the exam switched off and has not given back yet, kept in a small file
// of the local application data folder so that it outlives the process: a
// client that is killed, crashes or is logged off in exam mode would
// otherwise leave notifications, clipboard history, Bluetooth or Hyper-V off
// for good. The record describes this machine, so it never roams.
//
// One client owns the record: the one that holds the lock file beside it,
// which it keeps until it exits. A second client (a second start, a link
// opened while the first runs) never reads, writes or removes the record
// while the first holds it, so it cannot undo the first one's exam; its
// switches still act, and it keeps what it switched off in mind. It tries the
// lock again whenever it would record or clear an entry: once the first has
// gone, it takes the record over as a start does (what the gone client left
// is restored, but not what this client has switched off since), then records
// its own switches.
//
// Each switch-off adds its entry before it acts; each restore removes its
// entry once it has succeeded, and the file goes with the last entry. At
// start-up a record that is still there means the last run ended without its
// restores: they run then, and those that fail keep their entries for the
// next start. Every write replaces the file whole and flushed (a temporary
// file, then a rename). A record that cannot be read is set aside, never
// deleted, and one that cannot be opened is left alone.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/file_lock.h"
#include "platform/platform.h"

namespace orlix::checks {

using platform::Platform;

// In the order the end of the exam restores them.
enum class SwitchedOff { Notifications, ClipboardHistory, Bluetooth, Hypervisor };
using SwitchedOffSet = std::set<SwitchedOff>;

inline constexpr std::string_view kRestoreRecordFile = "switched-off.json";
// Beside the record: held by the client that owns it.
inline constexpr std::string_view kRestoreRecordLockFile = "switched-off.lock";
// Where an unreadable record is kept for whoever looks into it.
inline constexpr std::string_view kUnreadableRecordFile = "switched-off.unreadable.json";

// "notifications", "clipboard_history", "bluetooth", "hypervisor".
std::string_view entry_name(SwitchedOff entry);

// {"switched_off":["notifications",...]}, entries in restore order.
std::string record_text(const SwitchedOffSet& entries);

// The entries of a record's text; names it does not know are skipped. None
// when the text is not a record at all.
std::optional<SwitchedOffSet> parse_record(std::string_view text);

// The application data folder under the local application data folder the
// platform reports, then the file name; none when there is no such folder.
std::optional<std::filesystem::path> restore_record_path(Platform& platform);

class SwitchRestoreRecord {
public:
    // How the restores of what a gone client left are run: handed the
    // entries, it runs restore_switches_left_off away from the caller (which
    // may be the UI thread). Set at start-up; without it a late take-over
    // leaves those entries to the next start.
    void recover_with(std::function<void(SwitchedOffSet)> recover);

    // Adds the entry before a switch-off acts; never waits (a take-over
    // hands its restores on). During the start-up restores it also
    // supersedes their restore of the same setting (superseded).
    void note(Platform& platform, SwitchedOff entry);

    // Removes the entry once its restore has succeeded; a client that does
    // not own the record forgets it among its own. Once the client is
    // closing, restores are cut short, so entries stay for the next start; a
    // switch-off that superseded the start-up restore keeps its entry too.
    void clear(Platform& platform, SwitchedOff entry);

    // Start-up: takes the record's lock for the rest of the process, then
    // answers the entries a run that ended without its restores left behind.
    // None when it left no record, or when another client owns the record.
    // While a record is held, switch-offs that look first wait in
    // wait_until_recovered until finish_recovery.
    std::optional<SwitchedOffSet> hold_for_recovery(Platform& platform);

    // Whether a switch-off of this run has noted the entry since the
    // start-up restores began: they then skip its restore, or switch it off
    // again when the restore ran meanwhile.
    bool superseded(SwitchedOff entry) const;

    // Ends the start-up restores and lets waiting switch-offs go on. The
    // record keeps what they could not restore.
    void finish_recovery();

    // Returns once no start-up restores are running. A switch-off that looks
    // at the machine before it acts calls this before it looks; those of the
    // UI thread never wait (superseded).
    void wait_until_recovered();

    // How many switch-offs are waiting for the start-up restores.
    std::size_t waiting_switch_offs() const;

private:
    // The record at `path` is the one kept from now on; another path starts
    // afresh. Called under mutex_.
    void use(const std::filesystem::path& path);

    // Whether this process owns the record: the lock is tried until taken,
    // then held. Called under mutex_, after use.
    bool owns(const std::filesystem::path& path);

    // Just after a lock taken later than the start: the record keeps what the
    // gone client left and adds this client's own entries, less
    // `switched_on`; what the gone client left is handed to the recovery,
    // after `held` (on mutex_) is let go.
    void take_over(std::unique_lock<std::mutex>& held, const std::filesystem::path& path,
                   const SwitchedOffSet& switched_on);

    // Read, change and write happen under this lock, and under the file lock.
    mutable std::mutex mutex_;
    std::condition_variable recovered_;
    bool recovering_ = false;
    SwitchedOffSet superseded_;
    std::size_t waiting_ = 0;
    std::optional<std::filesystem::path> locked_record_;
    std::unique_ptr<platform::FileLock> lock_;
    // Switched off by this client and not switched on since, owned or not.
    SwitchedOffSet own_;
    std::function<void(SwitchedOffSet)> recover_;
};

// The process's record: every switch-off and restore keeps it.
inline SwitchRestoreRecord SWITCH_RESTORE_RECORD;

// A restore's outcome, its entry cleared when it succeeded.
Status cleared_on_success(Platform& platform, SwitchedOff entry, Status restored);

}  // namespace orlix::checks
