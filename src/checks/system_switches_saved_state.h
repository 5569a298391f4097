#pragma once
// What a switch saw when the exam started, kept until the end of the exam
// takes it back: none (nothing recorded, or nothing usable seen), false or
// true. The lock is held only to write, or to read and reset, the value. Once
// a failure inside has poisoned it, the record is neither written nor
// restored for the rest of the process.

#include <optional>

#include "session/poisonable.h"

namespace orlix::checks {

class SavedSwitchState {
public:
    // Replaces whatever an earlier call recorded; skipped when poisoned.
    void record(std::optional<bool> seen) {
        (void)value_.with([&](std::optional<bool>& value) {
            value = seen;
            return Unit{};
        });
    }

    // The record, leaving none behind. A poisoned lock answers none and
    // leaves the value as it is, so that nothing is restored.
    std::optional<bool> take() {
        const auto taken = value_.with([](std::optional<bool>& value) {
            const std::optional<bool> was = value;
            value.reset();
            return was;
        });
        return taken ? *taken : std::nullopt;
    }

    // What a failure while the lock was held leaves behind.
    void poison() { value_.poison(); }

private:
    session::Poisonable<std::optional<bool>> value_;
};

}  // namespace orlix::checks
