#pragma once
// The locks beside the restore record, in its folder. Lock files are never
// removed (file_lock.h says why); there are only as many client locks as
// clients ever ran at once.
// - "switched-off.lock": held only while a client reads, changes and writes
//   the record, so that no client waits on another merely being alive.
// - "switched-off.client-N.lock": client N's own, held for its whole life. A
//   client counts as holding a setting off only while its lock is held, so
//   the system's release of the lock when a process ends, however it ends,
//   is what lets another client restore what it held.
// - "switched-off.<setting>.lock": held by a switch that looks at the
//   machine first (Bluetooth, Hyper-V) across the look, the record's change
//   and the switch, and by their restores: another client's switch of the
//   same setting cannot come between what one saw and what it did.

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/result.h"
#include "platform/file_lock.h"
#include "switch_record_text.h"

namespace orlix::checks {

using LockHeld = std::unique_ptr<platform::FileLock>;

std::filesystem::path record_lock_file(const std::filesystem::path& folder);
std::filesystem::path client_lock_file(const std::filesystem::path& folder, ClientNumber number);
std::filesystem::path setting_lock_file(const std::filesystem::path& folder, SwitchedOff setting);

// Tries the lock every few milliseconds until it is taken or `patience` has
// passed: null then. The error is the system's text.
Result<LockHeld> lock_within(const std::filesystem::path& file, std::chrono::milliseconds patience);

// The most clients a machine runs at once.
inline constexpr ClientNumber kMostClients = 64;

struct ClientLock {
    ClientNumber number = 0;
    LockHeld lock;
};

// The lowest client number whose lock is free, with its lock now held. The
// client that held it before is gone. An error when no number is free: the
// last lock that could not be opened, if any.
Result<ClientLock> take_client_lock(const std::filesystem::path& folder);

// Whether client N's lock is held, by a living process. A lock that cannot be
// tried counts as held: what the client holds off stays off rather than be
// switched on under a living exam.
bool client_alive(const std::filesystem::path& folder, ClientNumber number);

}  // namespace orlix::checks
