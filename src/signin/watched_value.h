#pragma once
// One current value that threads can wait on: every write replaces it and
// wakes every waiter, also when the value stays the same.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orlix {

template <class T>
class WatchedValue {
public:
    explicit WatchedValue(T initial) : value_(initial) {}

    void write(T value) {
        {
            std::lock_guard lock(mutex_);
            value_ = value;
            ++writes_;
        }
        changed_.notify_all();
    }

    T read() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // Number of writes so far; lets a waiter tell a rewrite of the same value.
    std::uint64_t writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }

    // Blocks while `keep_waiting(value)` holds; answers the value that ended the wait.
    template <class Predicate>
    T wait_while(Predicate keep_waiting) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !keep_waiting(value_); });
        return value_;
    }

    // As wait_while, giving up after `timeout`; answers the value seen last.
    template <class Predicate, class Duration>
    T wait_while_for(Predicate keep_waiting, Duration timeout) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return !keep_waiting(value_); });
        return value_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    T value_;
    std::uint64_t writes_ = 0;
};

}  // namespace orlix
