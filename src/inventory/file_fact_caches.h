#pragma once
// What the running-application scan has learnt about executable files, kept
// for the life of the process and keyed by the lower-cased path. Each map has
// its own lock, held only for one lookup or one batch of stores, never across
// a child process or a file read.

#include <optional>
#include <string>
#include <unordered_map>

#include "core/result.h"
#include "session/poisonable.h"

namespace orlix {

struct VersionNames {
    std::string original_filename;  // trimmed, lower-cased, possibly empty
    std::string internal_name;

    bool operator==(const VersionNames&) const = default;
};

struct FileFactCaches {
    using Hashes = std::unordered_map<std::string, std::string>;
    using Signatures = std::unordered_map<std::string, bool>;
    using Versions = std::unordered_map<std::string, VersionNames>;

    session::Poisonable<Hashes> file_hashes;        // SHA-256, lower-case hex
    session::Poisonable<Signatures> ms_signatures;  // carries a genuine Microsoft signature
    session::Poisonable<Versions> version_names;
};

// One lookup: the value, none for a miss, an error when the map is poisoned.
template <class Map>
Result<std::optional<typename Map::mapped_type>> find_fact(session::Poisonable<Map>& cache, const std::string& path) {
    return cache.with([&](Map& map) -> std::optional<typename Map::mapped_type> {
        const auto it = map.find(path);
        if (it == map.end()) return std::nullopt;
        return it->second;
    });
}

// FILE_HASH_CACHE, MS_SIGNATURE_CACHE and VERSION_NAME_CACHE of this process.
FileFactCaches& process_file_fact_caches();

}  // namespace orlix
