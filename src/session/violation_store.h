#pragma once
// The tally of violations the front end reported since the store was last
// emptied. Its length is the strike count. Memory only: it ends with the
// process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "poisonable.h"
#include "wall_clock.h"

namespace orlix::session {

struct ViolationRecord {
    std::string kind;
    std::string message;
    std::optional<std::string> detail;
    std::uint64_t timestamp_ms = 0;
};

// {"kind", "message", "detail", "timestamp_ms"} in that order; detail is
// written as null when there is none.
nlohmann::ordered_json to_json(const ViolationRecord& record);
nlohmann::ordered_json to_json(const std::vector<ViolationRecord>& records);

class ViolationStore {
public:
    explicit ViolationStore(WallClock clock = system_wall_clock());

    // Appends a record stamped with the wall clock; answers the new count.
    Result<std::uint32_t> record(std::string kind, std::string message, std::optional<std::string> detail);
    Result<std::uint32_t> count();
    // A copy of the records in recording order.
    Result<std::vector<ViolationRecord>> records();
    Status clear();

    // Marks the store as if a command had failed while holding it.
    void poison() { records_.poison(); }

private:
    WallClock clock_;
    Poisonable<std::vector<ViolationRecord>> records_;
};

// The process-wide store behind the violation commands.
extern ViolationStore VIOLATIONS;

}  // namespace orlix::session
