#pragma once
// The keys the keyboard guard sends itself, from the moment its hook asks for
// them until the hook sees them come back. Only such a key passes the hook as
// the guard's own: each carries a tag of its own, given when it is queued, and
// is taken once, so a key another program marks alike is filtered as any key.
// Used on the hook's thread only; nothing here allocates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orlix::platform {

class OwnKeyQueue {
public:
    struct Key {
        std::uint16_t vk = 0;
        std::uint16_t scan = 0;
        bool up = false;
        bool extended = false;
        std::uintptr_t tag = 0;  // the dwExtraInfo it is sent with
    };

    // Queues a key to send and gives it its tag. A full queue lets its oldest
    // key go: it was lost on its way (a hook before the guard's swallowed it).
    void queue(Key key);
    // The next key to send, in the order queued; it counts as sent from now.
    std::optional<Key> next_to_send();
    // Whether an injected event is a key the guard sent and has not seen yet.
    // It is taken, with every key sent before it: those were lost on their way.
    bool take_if_sent(std::uint16_t vk, bool up, std::uintptr_t tag);

private:
    static constexpr std::size_t kCapacity = 32;
    const Key& at(std::size_t index) const { return keys_[(first_ + index) % kCapacity]; }
    void drop_oldest(std::size_t count);

    std::array<Key, kCapacity> keys_{};
    // A ring from first_: sent_ keys sent, then the keys still to send.
    std::size_t first_ = 0, count_ = 0, sent_ = 0;
    // Never 0, which is what a program that marks nothing sends.
    std::uintptr_t last_tag_ = 0;
};

}  // namespace orlix::platform
