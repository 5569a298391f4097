/*
 * Keeps violation records behind a Poisonable mutex. Every method runs through records_.with, so
 * once the store is poisoned, record, count, records and clear all answer kPoisonedLock, and clear
 * does not lift the poison. to_json uses ordered_json so the keys stay in insertion order.
 */
#include "violation_store.h"

namespace orlix::session {
namespace {

// The count travels as an unsigned 32-bit number: the low 32 bits of the length.
std::uint32_t low_32_bits(std::size_t length) { return static_cast<std::uint32_t>(length); }

}  // namespace

// Built during static initialization with the default system wall clock.
ViolationStore VIOLATIONS;

nlohmann::ordered_json to_json(const ViolationRecord& record) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["kind"] = record.kind;
    object["message"] = record.message;
    object["detail"] = record.detail ? nlohmann::ordered_json(*record.detail) : nlohmann::ordered_json(nullptr);
    object["timestamp_ms"] = record.timestamp_ms;
    return object;
}

nlohmann::ordered_json to_json(const std::vector<ViolationRecord>& records) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& record : records) array.push_back(to_json(record));
    return array;
}

ViolationStore::ViolationStore(WallClock clock) : clock_(std::move(clock)) {}

Result<std::uint32_t> ViolationStore::record(std::string kind, std::string message,
                                             std::optional<std::string> detail) {
    // Stamped before the lock, so that only the append happens under it.
    ViolationRecord entry{std::move(kind), std::move(message), std::move(detail), unix_millis(clock_())};
    return records_.with([&](std::vector<ViolationRecord>& records) {
        records.push_back(std::move(entry));
        // The size is read under the same lock as the push, so two concurrent calls on a store of
        // 3 answer 4 and 5, never both 5.
        return low_32_bits(records.size());
    });
}

Result<std::uint32_t> ViolationStore::count() {
    return records_.with([](std::vector<ViolationRecord>& records) { return low_32_bits(records.size()); });
}

Result<std::vector<ViolationRecord>> ViolationStore::records() {
    // The lambda returns the vector by value, so the copy is made under the lock and does not
    // change with later records.
    return records_.with([](std::vector<ViolationRecord>& records) { return records; });
}

Status ViolationStore::clear() {
    return records_.with([](std::vector<ViolationRecord>& records) {
        // Only the records go; the clock and the poison flag stay as they are.
        records.clear();
        return Unit{};
    });
}

}  // namespace orlix::session
