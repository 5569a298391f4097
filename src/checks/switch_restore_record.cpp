/*
 * Keeps the machine-wide restore record for this process. Each public call takes mutex_, then
 * update runs change_record: it takes the record's file lock, reads and parses the file, drops
 * holders whose client lock is free, applies the caller's change as this client, and writes or
 * removes the file only when something changed. Entries left with no holder go to the recovery
 * callback after mutex_ is released. They stay in being_recovered_ until finish_recovery, so
 * wait_until_recovered can hold switch-offs back. A note in that window marks the entry
 * superseded, which makes leave and clear back off.
 */
#include "switch_restore_record.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/file_replace.h"
#include "session/snapshot_files.h"
#include "session/snapshot_writer.h"
#include "text/utf8_path.h"

namespace orlix::checks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Another client holds the record's lock only to read and write it; on
// Windows a rename may be retried for two seconds meanwhile.
constexpr auto kRecordLockPatience = 10s;
// Another client's switch of the same setting runs one tool, on the blocking
// pool's deadline.
constexpr auto kSettingLockPatience = 60s;

// The precision arguments print string_views, which need not end in a null.
void report(std::string_view what, const fs::path& path, std::string_view cause) {
    const std::string name = text::utf8_of_path(path);
    std::fprintf(stderr, "[Orlix] %.*s %s: %.*s\n", static_cast<int>(what.size()), what.data(), name.c_str(),
                 static_cast<int>(cause.size()), cause.data());
}

std::string names_of(const SwitchedOffSet& entries) {
    std::string names;
    for (const auto entry : entries) names += (names.empty() ? "" : ", ") + std::string(entry_name(entry));
    return names;
}

// What the file holds: nothing when there is no file; an unreadable file
// holds nothing (`readable` false). A file that is there but cannot be opened
// is an error: its entries are unknown, not absent.
struct FileContent {
    bool exists = false;
    bool readable = false;
    RecordEntries entries;
};

Result<FileContent> read_record(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code failure;
        // Only a file that is surely absent counts as empty; if status itself fails its message is
        // reported, otherwise the file exists but would not open.
        if (fs::status(path, failure).type() == fs::file_type::not_found) return FileContent{};
        return Error{failure ? failure.message() : "it cannot be opened"};
    }
    std::stringstream text;
    text << in.rdbuf();
    auto entries = parse_record(text.str());
    // Text that parses to no record is kept distinct from an open failure, so change_record can
    // set it aside instead of giving up.
    if (!entries) return FileContent{true, false, {}};
    return FileContent{true, true, std::move(*entries)};
}

void write_record(const fs::path& path, const RecordEntries& entries) {
    if (const auto replaced = platform::replace_file(path, record_text(entries)); !replaced)
        report("could not write", path, replaced.error());
}

void remove_record(const fs::path& path) {
    if (const auto removed = platform::remove_file(path); !removed) report("could not remove", path, removed.error());
}

// Keeps an unreadable record under a name of its own, so that the record can
// start afresh without its bytes being lost; false when it stays in place.
bool set_aside(const fs::path& path) {
    // The kept name sits beside the record, so the rename stays within one folder.
    const fs::path kept = path.parent_path() / std::string(kUnreadableRecordFile);
    std::error_code failure;
    fs::rename(path, kept, failure);
    if (failure) {
        report("could not set aside the unreadable record", path, failure.message());
        return false;
    }
    report("restores nothing from the unreadable record", path, "it is kept as " + text::utf8_of_path(kept));
    return true;
}

// Drops the holders whose lock is free: their clients have gone. No client
// has a number past the most, so no lock file is made for one.
void drop_gone_holders(const fs::path& folder, ClientNumber me, RecordEntries& entries) {
    // Caches each holder's liveness, so a client holding several entries has its lock tested once
    // per update.
    std::map<ClientNumber, bool> alive;
    for (auto& [entry, holders] : entries) {
        std::erase_if(holders, [&](ClientNumber holder) {
            if (holder == me) return false;
            if (holder > kMostClients) return true;
            const auto known = alive.find(holder);
            if (known != alive.end()) return !known->second;
            // The assignment stores the answer; the negation turns "alive" into "erase".
            return !(alive[holder] = client_alive(folder, holder));
        });
    }
}

}  // namespace

std::optional<fs::path> restore_record_path(Platform& platform) {
    const auto folder = session::app_data_folder(platform.folders().path(platform::KnownFolder::LocalAppData));
    if (!folder) return std::nullopt;
    return *folder / std::string(kRestoreRecordFile);
}

void SwitchRestoreRecord::recover_with(std::function<void(SwitchedOffSet)> recover) {
    std::lock_guard lock(mutex_);
    recover_ = std::move(recover);
}

void SwitchRestoreRecord::use(const fs::path& path) {
    // Same path: the client lock and recovery state stay. A different path drops the client lock,
    // so the next change takes a number in the new folder, and forgets pending recovery and
    // supersession.
    if (record_path_ == path) return;
    record_path_ = path;
    client_.reset();
    being_recovered_.clear();
    superseded_.clear();
}

void SwitchRestoreRecord::change_record(Platform& platform, std::string_view doing, const Change& change,
                                        SwitchedOffSet& orphans) {
    // The switches act even when the record cannot be kept: the exam needs
    // them off, and the end of the exam still switches on what they switched
    // off.
    const auto path = restore_record_path(platform);
    if (!path) return;
    use(*path);
    const fs::path folder = path->parent_path();
    if (const auto made = session::create_folders(folder); !made) {
        report(doing, *path, "its folder could not be created: " + made.error());
        return;
    }
    // Two failures are told apart: an error when locking could not be tried, and a result holding
    // nothing when the patience ran out.
    const auto record_lock = lock_within(record_lock_file(folder), kRecordLockPatience);
    if (!record_lock || !*record_lock) {
        report(doing, *path, record_lock ? "another client kept its lock" : "its lock: " + record_lock.error());
        return;
    }
    auto content = read_record(*path);
    if (!content) {
        report(doing, *path, content.error());
        return;
    }
    bool file_there = content->exists;
    // Once the bad file is set aside, the record starts from no entries and is written afresh as
    // soon as a change adds one. If the rename fails, the unreadable file stays and nothing
    // changes.
    if (content->exists && !content->readable) {
        if (!set_aside(*path)) return;
        file_there = false;
    }
    RecordEntries entries = content->entries;
    // The client lock is taken on the first update that gets this far, under the record lock, and
    // kept until end_client or a change of path.
    if (!client_) {
        auto taken = take_client_lock(folder);
        if (!taken) {
            report(doing, *path, "no client lock could be taken: " + taken.error());
            return;
        }
        client_ = std::move(*taken);
        // Whoever had this number before has gone.
        for (auto& [entry, holders] : entries) holders.erase(client_->number);
    }
    // Runs on every update, so holders left by crashed clients go at the next change by any
    // client.
    drop_gone_holders(folder, client_->number, entries);
    change(entries, client_->number);

    // Without a callback nothing is handed over and the entries wait for a client that has one; an
    // entry already being recovered is not handed over twice.
    if (recover_) {
        for (const auto& [entry, holders] : entries)
            if (holders.empty() && !being_recovered_.contains(entry)) orphans.insert(entry);
        // Marked before mutex_ is released, so a note arriving before the recovery runs already
        // sees it and marks the entry superseded.
        being_recovered_.insert(orphans.begin(), orphans.end());
    }
    if (entries.empty()) {
        if (file_there) remove_record(*path);
    } else if (entries != content->entries || !file_there) {
        write_record(*path, entries);
    }
}

void SwitchRestoreRecord::update(std::unique_lock<std::mutex>& held, Platform& platform, std::string_view doing,
                                 const Change& change) {
    SwitchedOffSet orphans;
    change_record(platform, doing, change, orphans);
    // Taken in the same hold of mutex_ as change_record, which fills orphans only when recover_ is
    // set, so recover is never empty when called. It runs after the unlock so that a recovery
    // calling back into this record does not wait on mutex_.
    const auto recover = recover_;
    held.unlock();
    if (!orphans.empty()) {
        std::fprintf(stderr, "[Orlix] restores what no living client holds off: %s\n", names_of(orphans).c_str());
        recover(std::move(orphans));
    }
}

void SwitchRestoreRecord::start(Platform& platform) {
    std::unique_lock lock(mutex_);
    update(lock, platform, "restores nothing from", [](RecordEntries&, ClientNumber) {});
}

bool SwitchRestoreRecord::note(Platform& platform, SwitchedOff entry, bool on) {
    std::unique_lock lock(mutex_);
    // Marked before the update, so the recovery skips or undoes its restore even if this note
    // cannot reach the record.
    if (being_recovered_.contains(entry)) superseded_.insert(entry);
    bool holds = on;
    // Example: the record lists Bluetooth held by client 2 and this client finds it off (on
    // false); it joins and holds becomes true, so it will give the setting back. Not listed and
    // off: nothing is added and holds stays false.
    update(lock, platform, "could not note a switch-off in", [&](RecordEntries& entries, ClientNumber me) {
        const auto listed = entries.find(entry);
        if (listed != entries.end()) {
            listed->second.insert(me);
            holds = true;
        } else if (on) {
            entries[entry].insert(me);
        }
    });
    return holds;
}

bool SwitchRestoreRecord::leave(Platform& platform, SwitchedOff entry) {
    std::unique_lock lock(mutex_);
    // This client's own switch-off has taken the entry over, so the restore neither changes the
    // record nor switches on.
    if (superseded_.contains(entry)) return false;
    bool switch_on = true;
    update(lock, platform, "could not leave an entry of", [&](RecordEntries& entries, ClientNumber me) {
        const auto listed = entries.find(entry);
        if (listed == entries.end()) return;
        auto& holders = listed->second;
        // Example: holders {1, 3} with me 1: client 3 still holds it off, so 1 leaves and the
        // setting stays off. Holders {1} or {}: 1 holds it while switching on. Not listed: the
        // setting is still switched on and the record is untouched.
        if (std::any_of(holders.begin(), holders.end(), [me](ClientNumber holder) { return holder != me; })) {
            switch_on = false;
            holders.erase(me);
            return;
        }
        // Held while it is switched on, so that no other client restores it
        // meanwhile; a switch-on that fails leaves it held until this client
        // ends.
        holders.insert(me);
    });
    return switch_on;
}

bool SwitchRestoreRecord::clear(Platform& platform, SwitchedOff entry) {
    // Checked before taking the lock: while closing, the entry stays held by this client, so a
    // later start finds its holder gone and recovers it.
    if (platform::client_closing()) return false;
    std::unique_lock lock(mutex_);
    if (superseded_.contains(entry)) return false;
    bool joined = false;
    update(lock, platform, "could not remove an entry from", [&](RecordEntries& entries, ClientNumber me) {
        const auto listed = entries.find(entry);
        if (listed == entries.end()) return;
        // A holder still present after this client's own number is erased joined between leave and
        // now, so the entry becomes theirs.
        listed->second.erase(me);
        if (listed->second.empty())
            entries.erase(listed);
        else
            joined = true;
    });
    return joined;
}

LockHeld SwitchRestoreRecord::hold_setting(Platform& platform, SwitchedOff entry) {
    const auto path = restore_record_path(platform);
    if (!path) return nullptr;
    const fs::path folder = path->parent_path();
    if (const auto made = session::create_folders(folder); !made) return nullptr;
    auto held = lock_within(setting_lock_file(folder, entry), kSettingLockPatience);
    if (!held || !*held) {
        report("switches without its lock", setting_lock_file(folder, entry),
               held ? "another client kept it" : held.error());
        return nullptr;
    }
    return std::move(*held);
}

void SwitchRestoreRecord::end_client() {
    std::lock_guard lock(mutex_);
    client_.reset();
}

bool SwitchRestoreRecord::superseded(SwitchedOff entry) const {
    std::lock_guard lock(mutex_);
    return superseded_.contains(entry);
}

void SwitchRestoreRecord::finish_recovery(const SwitchedOffSet& entries) {
    {
        std::lock_guard lock(mutex_);
        for (const auto entry : entries) {
            being_recovered_.erase(entry);
            superseded_.erase(entry);
        }
    }
    // Notified after the unlock; waiters recheck that being_recovered_ is empty, so finishing only
    // some entries keeps them waiting.
    recovered_.notify_all();
}

void SwitchRestoreRecord::wait_until_recovered() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // waiting_ counts the callers blocked here, for waiting_switch_offs to report.
    recovered_.wait(lock, [this] { return being_recovered_.empty(); });
    --waiting_;
}

std::size_t SwitchRestoreRecord::waiting_switch_offs() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

Status restore_unless_held(Platform& platform, SwitchedOff entry, const std::function<Status()>& switch_on,
                           const std::function<void()>& switch_off_again) {
    // The order is leave, switch on, then clear. A failed switch_on skips clear, so this client
    // keeps the entry held until it ends. When clear reports a joiner, the setting goes off again
    // for them. The returned status is always that of switch_on, and a failed switch-off again is
    // ignored.
    if (!SWITCH_RESTORE_RECORD.leave(platform, entry)) return ok_status();
    Status switched = switch_on();
    if (switched && SWITCH_RESTORE_RECORD.clear(platform, entry)) switch_off_again();
    return switched;
}

}  // namespace orlix::checks
