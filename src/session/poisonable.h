#pragma once
// A value behind a mutex that remembers a failure. If anything escapes while
// the value is held, the value may be half-changed, so every later access is
// refused for the rest of the process instead of reading it.

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace orlix::session {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Poisonable {
public:
    Poisonable() = default;
    explicit Poisonable(T value) : value_(std::move(value)) {}

    // Runs `access` on the value under the lock and answers what it returns.
    // An exception marks the lock poisoned and goes on to the caller.
    template <class Access>
    auto with(Access&& access) -> Result<std::invoke_result_t<Access, T&>> {
        std::lock_guard lock(mutex_);
        if (poisoned_) return Error{kPoisonedLock};
        try {
            return access(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

    // Marks the lock as if a holder had failed; there is no way back.
    void poison() {
        std::lock_guard lock(mutex_);
        poisoned_ = true;
    }

    bool poisoned() const {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace orlix::session
