#pragma once
// The simulated Windows machine's JSON file. Readers take a shared lock and
// writers an exclusive one on a lock file beside it, and writers replace the
// file in one rename, so that the client, the fake tools and the tests can
// read and change the machine at the same time.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orlix::sim {

class MachineFile {
public:
    explicit MachineFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The parsed machine; the error says why it could not be read.
    Result<nlohmann::json> read() const;

    // Reads the machine, applies the change and writes it back, all under
    // the exclusive lock.
    Status update(const std::function<void(nlohmann::json&)>& change) const;

    // Replaces the whole machine.
    Status write(const nlohmann::json& machine) const;

private:
    std::string path_;
};

}  // namespace orlix::sim
