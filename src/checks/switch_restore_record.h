#pragma once
// What the exams on this machine switched off and have not given back yet,
// kept in one small file of the local application data folder that every
// client on the machine shares, so that it outlives them: a client that is
// killed, crashes or is logged off in exam mode would otherwise leave
// notifications, clipboard history, Bluetooth or Hyper-V off for good. The
// record describes this machine, so it never roams.
//
// An entry is a setting some client switched off while it was on, with the
// clients that hold it off now (switch_record_text.h). A client is known by
// a lock of its own, held for its whole life, and holds a setting off only
// while that lock is held (switch_record_locks.h). The record is read,
// changed and written whole (a temporary file flushed, then a rename) under
// a lock held for nothing longer, so no client keeps out of the record
// because another one is alive.
// - A switch-off joins the entry when the record lists the setting, and will
//   give the setting back even though it finds it off; otherwise it adds the
//   entry, before it acts, when the setting is on. A setting found off that
//   the record does not list was off before any client: nothing is noted.
// - A restore leaves the entry. It switches the setting on only when no
//   other living client holds it off, and the entry goes once that has
//   succeeded; a failed restore keeps it, held by its client until that
//   client ends.
// - The start, and every change of the record, drop the holders that are
//   gone and hand each entry that no living client holds to the recovery,
//   which restores it as the end of the exam would, away from the UI thread.
//   One that fails stays for a later start or change.
// A record that cannot be read is set aside, never deleted, and one that
// cannot be opened is left alone; the switches still act without the record,
// and their restores still switch on what they switched off.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"
#include "switch_record_locks.h"
#include "switch_record_text.h"

namespace orlix::checks {

using platform::Platform;

inline constexpr std::string_view kRestoreRecordFile = "switched-off.json";
// Where an unreadable record is kept for whoever looks into it.
inline constexpr std::string_view kUnreadableRecordFile = "switched-off.unreadable.json";

// The application data folder under the local application data folder the
// platform reports, then the file name; none when there is no such folder.
std::optional<std::filesystem::path> restore_record_path(Platform& platform);

class SwitchRestoreRecord {
public:
    // How the entries no living client holds are restored: handed them, it
    // runs restore_switches_left_off away from the caller (which may be the
    // UI thread). Set at start-up; without it they wait for a client that
    // has one.
    void recover_with(std::function<void(SwitchedOffSet)> recover);

    // Start-up: takes this client's lock and hands what no living client
    // holds off to the recovery. A second client's start changes nothing of
    // a living client's.
    void start(Platform& platform);

    // Before a switch-off acts: joins or adds the entry as above, `on` being
    // whether the setting is on now. True when this client is to switch the
    // setting back on at its end: it is in the record, or it is on. Never
    // waits for the recovery; a switch-off of a setting the recovery is
    // restoring supersedes that restore (superseded).
    bool note(Platform& platform, SwitchedOff entry, bool on = true);

    // Before a restore switches on: false when another living client holds
    // the setting off, and this client has then left the entry; true when it
    // is to switch it on, keeping the entry held meanwhile.
    bool leave(Platform& platform, SwitchedOff entry);

    // Once the restore has switched it on: the entry goes. True when another
    // client has joined it meanwhile: the setting is to be switched off
    // again, and the entry is theirs. Once the client is closing, restores
    // are cut short, so entries stay for the next start, as does one whose
    // switch-off superseded its restore.
    bool clear(Platform& platform, SwitchedOff entry);

    // The lock of a setting whose switch looks at the machine first, held by
    // its switch-off from the look until it has acted and by its restore
    // throughout; null when it could not be had, and the switch goes on.
    LockHeld hold_setting(Platform& platform, SwitchedOff entry);

    // Lets go of this client's lock, as the end of its process does: what it
    // holds off is then for another client to restore. Tests play several
    // clients' lives in one process with it.
    void end_client();

    // Whether a switch-off of this client has noted the entry while the
    // recovery was restoring it: the recovery then skips its restore, or
    // switches it off again when the restore ran meanwhile.
    bool superseded(SwitchedOff entry) const;

    // Ends the recovery of the entries and, once no recovery runs, lets
    // waiting switch-offs go on. The record keeps what it could not restore.
    void finish_recovery(const SwitchedOffSet& entries);

    // Returns once no recovery runs in this client. A switch-off that looks
    // at the machine before it acts calls this before it looks; those of the
    // UI thread never wait (superseded).
    void wait_until_recovered();

    // How many switch-offs are waiting for the recovery.
    std::size_t waiting_switch_offs() const;

private:
    using Change = std::function<void(RecordEntries&, ClientNumber me)>;

    // The record at `path` is the one kept from now on; another path starts
    // afresh. Called under mutex_.
    void use(const std::filesystem::path& path);

    // One read, change and write of the record under its lock: the holders
    // that are gone are dropped, `change` runs as this client, and the
    // entries nobody holds then are handed to the recovery once `held` (on
    // mutex_) is let go. When the record cannot be used, `change` does not
    // run and the report says what failed with `doing`.
    void update(std::unique_lock<std::mutex>& held, Platform& platform, std::string_view doing, const Change& change);

    // The part of update under mutex_: adds what is to be recovered to
    // `orphans`.
    void change_record(Platform& platform, std::string_view doing, const Change& change, SwitchedOffSet& orphans);

    // Read, change and write happen under this lock, and under the record's.
    mutable std::mutex mutex_;
    std::condition_variable recovered_;
    std::optional<std::filesystem::path> record_path_;
    std::optional<ClientLock> client_;
    // Handed to the recovery and not finished yet.
    SwitchedOffSet being_recovered_;
    SwitchedOffSet superseded_;
    std::size_t waiting_ = 0;
    std::function<void(SwitchedOffSet)> recover_;
};

// The process's record: every switch-off and restore keeps it.
inline SwitchRestoreRecord SWITCH_RESTORE_RECORD;

// A restore of the end of the exam: `switch_on` runs unless another living
// client holds the setting off (success then), the entry goes once it has
// succeeded, and `switch_off_again` runs when another client joined the
// entry meanwhile.
Status restore_unless_held(Platform& platform, SwitchedOff entry, const std::function<Status()>& switch_on,
                           const std::function<void()>& switch_off_again);

}  // namespace orlix::checks
