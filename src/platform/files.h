#pragma once
// File metadata and reading, by Windows path.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace orlix::platform {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `capacity` bytes; 0 at the end; none when the read fails.
    virtual std::optional<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // True when the entry's metadata can be read: any file or folder, links
    // followed.
    virtual bool metadata_readable(const std::string& path) = 0;
    // Opens for reading, sharing read, write and delete access with others;
    // null when it cannot be opened.
    virtual std::unique_ptr<ByteSource> open_for_reading(const std::string& path) = 0;
};

}  // namespace orlix::platform
