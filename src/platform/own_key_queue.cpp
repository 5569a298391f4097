/*
 * Implements the fixed ring of keys. The first sent_ keys from first_ count as sent, and the rest
 * wait to be sent.
 */
#include "own_key_queue.h"

namespace orlix::platform {

void OwnKeyQueue::drop_oldest(std::size_t count) {
    first_ = (first_ + count) % kCapacity;
    count_ -= count;
    // Clamps sent_ at zero when the dropped keys include unsent ones.
    sent_ -= count < sent_ ? count : sent_;
}

void OwnKeyQueue::queue(Key key) {
    if (count_ == kCapacity) drop_oldest(1);
    // Skips 0 when the counter wraps, so every tag stays nonzero.
    if (++last_tag_ == 0) ++last_tag_;
    key.tag = last_tag_;
    keys_[(first_ + count_) % kCapacity] = key;
    ++count_;
}

std::optional<OwnKeyQueue::Key> OwnKeyQueue::next_to_send() {
    if (sent_ == count_) return std::nullopt;
    return at(sent_++);
}

bool OwnKeyQueue::take_if_sent(std::uint16_t vk, bool up, std::uintptr_t tag) {
    for (std::size_t index = 0; index < sent_; ++index) {
        const Key& key = at(index);
        if (key.tag == tag && key.vk == vk && key.up == up) {
            // A match at index 2 drops three keys: the match and the two sent before it.
            drop_oldest(index + 1);
            return true;
        }
    }
    return false;
}

}  // namespace orlix::platform
