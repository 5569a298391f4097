/*
 * Checks OwnKeyQueue, which keeps the keys this client injects. queue stores a key, next_to_send
 * hands the queued keys out one at a time in order and stamps each with a nonzero tag of its own,
 * and take_if_sent later recognizes a key coming back by vk, direction and tag. A key is taken at
 * most once and only after it was sent, and taking it drops every key sent before it.
 * queue_and_send drains the queue and returns the tags in send order.
 */
#include "platform/own_key_queue.h"

#include <gtest/gtest.h>

#include <set>

namespace orlix::platform {
namespace {

constexpr std::uint16_t kMask = 0xE8, kLeftWin = 0x5B;

// Builds a key with scan 0 that is not extended. The 0 tag given here does not survive sending,
// since the first test shows every sent key carries a nonzero tag.
OwnKeyQueue::Key key(std::uint16_t vk, bool up) { return {vk, 0, up, false, 0}; }

// Queues the keys and sends them all; their tags, in order.
std::vector<std::uintptr_t> queue_and_send(OwnKeyQueue& queue, const std::vector<OwnKeyQueue::Key>& keys) {
    for (const auto& k : keys) queue.queue(k);
    std::vector<std::uintptr_t> tags;
    while (const auto sent = queue.next_to_send()) tags.push_back(sent->tag);
    return tags;
}

TEST(OwnKeyQueue, SendsTheKeysInTheOrderQueuedEachWithATagOfItsOwn) {
    OwnKeyQueue queue;
    queue.queue(key(kMask, false));
    queue.queue(key(kMask, true));
    queue.queue({kLeftWin, 0x5B, true, true, 0});
    std::vector<OwnKeyQueue::Key> sent;
    while (const auto next = queue.next_to_send()) sent.push_back(*next);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].vk, kMask);
    EXPECT_FALSE(sent[0].up);
    EXPECT_EQ(sent[1].vk, kMask);
    EXPECT_TRUE(sent[1].up);
    EXPECT_EQ(sent[2].vk, kLeftWin);
    EXPECT_TRUE(sent[2].up);
    EXPECT_TRUE(sent[2].extended);
    EXPECT_EQ(sent[2].scan, 0x5B);
    const std::set<std::uintptr_t> tags{sent[0].tag, sent[1].tag, sent[2].tag};
    EXPECT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags.count(0), 0u) << "0 is what a program that marks nothing sends";
}

TEST(OwnKeyQueue, TakesOnlyASentKeyWithItsTagOnce) {
    OwnKeyQueue queue;
    const auto tags = queue_and_send(queue, {key(kLeftWin, true)});
    queue.queue(key(kMask, false));  // not sent yet
    const std::uintptr_t unsent_tag = tags[0] + 1;
    // Tags are expected to rise by one per sent key, so the queued key will get the tag just above
    // the last sent one. Until next_to_send hands it out, take_if_sent refuses it.
    EXPECT_FALSE(queue.take_if_sent(kMask, false, unsent_tag));
    EXPECT_FALSE(queue.take_if_sent(kLeftWin, true, 0));
    EXPECT_FALSE(queue.take_if_sent(kLeftWin, true, tags[0] + 7));
    EXPECT_FALSE(queue.take_if_sent(kLeftWin, false, tags[0])) << "a press is no release";
    EXPECT_FALSE(queue.take_if_sent(kMask, true, tags[0]));
    EXPECT_TRUE(queue.take_if_sent(kLeftWin, true, tags[0]));
    EXPECT_FALSE(queue.take_if_sent(kLeftWin, true, tags[0])) << "a copy sent later";
    ASSERT_TRUE(queue.next_to_send().has_value());
    EXPECT_TRUE(queue.take_if_sent(kMask, false, unsent_tag));
}

TEST(OwnKeyQueue, KeysSentBeforeOneThatCameBackWereLost) {
    OwnKeyQueue queue;
    const auto tags = queue_and_send(queue, {key(kMask, false), key(kMask, true), key(kLeftWin, true)});
    EXPECT_TRUE(queue.take_if_sent(kLeftWin, true, tags[2]));
    EXPECT_FALSE(queue.take_if_sent(kMask, false, tags[0]));
    EXPECT_FALSE(queue.take_if_sent(kMask, true, tags[1]));
    EXPECT_FALSE(queue.next_to_send().has_value());
}

TEST(OwnKeyQueue, AFullQueueLetsItsOldestKeyGo) {
    OwnKeyQueue queue;
    std::vector<std::uintptr_t> tags;
    // After 40 single-key rounds, key 0 has been dropped while key 8 is still held, so the limit
    // lies between 32 and 39 sent keys. Taking key 8 then discards the older keys but leaves key
    // 39.
    for (int i = 0; i < 40; ++i) tags.push_back(queue_and_send(queue, {key(kMask, i % 2 == 1)}).at(0));
    EXPECT_FALSE(queue.take_if_sent(kMask, false, tags[0]));
    EXPECT_TRUE(queue.take_if_sent(kMask, false, tags[8]));
    EXPECT_TRUE(queue.take_if_sent(kMask, true, tags[39]));
}

}  // namespace
}  // namespace orlix::platform
