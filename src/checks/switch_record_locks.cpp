/*
 * Names the three kinds of lock file in the record's folder and takes them through
 * platform::try_lock_file. That call answers with an error, with a null lock when the file is
 * already held, or with the lock now held.
 */
#include "switch_record_locks.h"

#include <cstdio>
#include <string>
#include <thread>

#include "text/utf8_path.h"

namespace orlix::checks {
namespace {

namespace fs = std::filesystem;

constexpr auto kRetryEvery = std::chrono::milliseconds(5);

}  // namespace

fs::path record_lock_file(const fs::path& folder) { return folder / "switched-off.lock"; }

fs::path client_lock_file(const fs::path& folder, ClientNumber number) {
    return folder / ("switched-off.client-" + std::to_string(number) + ".lock");
}

fs::path setting_lock_file(const fs::path& folder, SwitchedOff setting) {
    return folder / ("switched-off." + std::string(entry_name(setting)) + ".lock");
}

Result<LockHeld> lock_within(const fs::path& file, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        auto taken = platform::try_lock_file(file);
        // Returns on an error, on a taken lock, or once patience has run out. It therefore tries
        // at least once even with zero patience, and the last try's null lock is the answer.
        if (!taken || *taken || std::chrono::steady_clock::now() >= until) return taken;
        std::this_thread::sleep_for(kRetryEvery);
    }
}

Result<ClientLock> take_client_lock(const fs::path& folder) {
    std::string failure;
    // Numbers are tried upward from 1, so the lowest free one is taken. An error on one number is
    // kept and the next number is tried.
    for (ClientNumber number = 1; number <= kMostClients; ++number) {
        auto taken = platform::try_lock_file(client_lock_file(folder, number));
        if (!taken) {
            failure = taken.error();
            continue;
        }
        if (*taken) return ClientLock{number, std::move(*taken)};
    }
    // An error is reported only when no lock was taken, and it wins over "all held". Only the last
    // error survives.
    if (!failure.empty()) return Error{failure};
    return Error{"all " + std::to_string(kMostClients) + " client locks are held"};
}

bool client_alive(const fs::path& folder, ClientNumber number) {
    const fs::path file = client_lock_file(folder, number);
    const auto tried = platform::try_lock_file(file);
    if (!tried) {
        std::fprintf(stderr, "[Orlix] counts client %u as alive: could not try %s: %s\n", number,
                     text::utf8_of_path(file).c_str(), tried.error().c_str());
        return true;
    }
    // A non-null result means this check itself took the lock, so no client held it. That lock is
    // destroyed along with `tried` when the function returns.
    return *tried == nullptr;
}

}  // namespace orlix::checks
