/*
 * In-memory implementations of the platform's file system and known-folder lookup for tests.
 * FakeFileSystem keeps each added path's bytes in a map. open_for_reading counts every call in
 * opens, returns null for an unknown path, and otherwise hands out a Source that reads the stored
 * File by reference from its own offset. Each Source read appends its requested capacity to
 * read_capacities before anything else, so tests can check block sizes even for reads that fail.
 * FakeKnownFolders answers from its public folders map and gives nullopt for any folder not put in
 * it.
 */
#pragma once
// Stand-ins for the platform's file system and known folders, for tests that
// judge paths and hash files without a machine.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/known_folders.h"

namespace orlix::testing {

class FakeFileSystem final : public platform::FileSystem {
public:
    struct File {
        std::string bytes;
        bool read_fails = false;
    };

    void add(const std::string& path, std::string bytes) { files_[path] = File{std::move(bytes)}; }
    // A path added this way still has readable metadata and still opens, but every read on it
    // returns nullopt.
    void add_unreadable(const std::string& path) { files_[path] = File{"", true}; }

    bool metadata_readable(const std::string& path) override { return files_.count(path) != 0; }

    std::unique_ptr<platform::ByteSource> open_for_reading(const std::string& path) override {
        // Counted before the lookup, so an attempt on a path that is not there also counts as an
        // open.
        ++opens;
        const auto it = files_.find(path);
        if (it == files_.end()) return nullptr;
        return std::make_unique<Source>(it->second, read_capacities);
    }

    int opens = 0;
    std::vector<std::size_t> read_capacities;  // of every read, in order

private:
    class Source final : public platform::ByteSource {
    public:
        Source(const File& file, std::vector<std::size_t>& capacities) : file_(file), capacities_(capacities) {}
        std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
            capacities_.push_back(capacity);
            if (file_.read_fails) return std::nullopt;
            // Copies at most capacity bytes from the current offset, giving a count of 0 once the
            // bytes are used up. For 40000 bytes read with capacity 16384, the counts are 16384,
            // 16384, 7232, then 0.
            const std::size_t count = std::min(capacity, file_.bytes.size() - offset_);
            file_.bytes.copy(buffer, count, offset_);
            offset_ += count;
            return count;
        }

    private:
        // Refers to the value held in files_, so a Source must not outlive the FakeFileSystem that
        // made it.
        const File& file_;
        std::vector<std::size_t>& capacities_;
        std::size_t offset_ = 0;
    };

    std::map<std::string, File> files_;
};

class FakeKnownFolders final : public platform::KnownFolders {
public:
    std::map<platform::KnownFolder, std::string> folders;

    std::optional<std::string> path(platform::KnownFolder folder) override {
        const auto it = folders.find(folder);
        if (it == folders.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace orlix::testing
