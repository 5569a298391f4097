/*
 * Serves the simulated file system and known folders from the machine file's "files" and "folders"
 * members, read afresh on each call. Paths are matched through path_key, so case and slash
 * direction do not matter. A file's bytes come from its "content" text, from a host file named by
 * "host_path", or from a source that always fails when "read_fails" is set. A folder exists either
 * as an entry or implicitly when some entry lies beneath it.
 */
#include <fstream>

#include "machine_model.h"
#include "sim_platform.h"

namespace orlix::sim {
namespace {

class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
        // Once every byte has been handed out, further reads return 0, which marks the end.
        const std::size_t count = std::min(capacity, bytes_.size() - offset_);
        bytes_.copy(buffer, count, offset_);
        offset_ += count;
        return count;
    }

private:
    std::string bytes_;
    std::size_t offset_ = 0;
};

class HostFileSource final : public ByteSource {
public:
    explicit HostFileSource(const std::string& path) : in_(path, std::ios::binary) {}
    bool is_open() const { return in_.is_open(); }
    std::optional<std::size_t> read(char* buffer, std::size_t capacity) override {
        in_.read(buffer, static_cast<std::streamsize>(capacity));
        // A short read at end of file sets only eof and fail, so it still returns the bytes it
        // got; only bad() counts as an error.
        if (in_.bad()) return std::nullopt;
        return static_cast<std::size_t>(in_.gcount());
    }

private:
    std::ifstream in_;
};

class FailingSource final : public ByteSource {
public:
    std::optional<std::size_t> read(char*, std::size_t) override { return std::nullopt; }
};

const json* find_entry(const json& machine, const std::string& key) {
    const json& files = member(machine, "files");
    if (!files.is_array()) return nullptr;
    for (const auto& entry : files) {
        // When two entries name the same path, the first one in the list wins.
        if (path_key(text_member(entry, "path")) == key) return &entry;
    }
    return nullptr;
}

// A folder exists when some entry lies beneath it.
bool is_implied_folder(const json& machine, const std::string& key) {
    const json& files = member(machine, "files");
    if (!files.is_array() || key.empty()) return false;
    // The trailing backslash keeps c:\data from being implied by c:\database\a.txt.
    const std::string prefix = key.back() == '\\' ? key : key + "\\";
    for (const auto& entry : files) {
        if (path_key(text_member(entry, "path")).rfind(prefix, 0) == 0) return true;
    }
    return false;
}

std::string host_path_of(const std::string& host_path, const std::string& machine_path) {
    // "@self" reads the running executable through the Linux /proc link, and an absolute host path
    // is used as given. A relative one is taken from the machine file's folder: for example,
    // "bin/app.exe" beside /tmp/m.json gives /tmp/bin/app.exe.
    if (host_path == "@self") return "/proc/self/exe";
    if (!host_path.empty() && host_path.front() == '/') return host_path;
    const auto slash = machine_path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : machine_path.substr(0, slash)) + "/" + host_path;
}

}  // namespace

bool SimFileSystem::metadata_readable(const std::string& path) {
    auto machine = machine_.read();
    if (!machine) return false;
    const std::string key = path_key(path);
    // An entry marked "denied" is unreadable even though it exists. A path with no entry is
    // readable only as a folder implied by entries below it.
    if (const json* entry = find_entry(*machine, key)) return member(*entry, "denied") != true;
    return is_implied_folder(*machine, key);
}

std::unique_ptr<ByteSource> SimFileSystem::open_for_reading(const std::string& path) {
    auto machine = machine_.read();
    if (!machine) return nullptr;
    const json* entry = find_entry(*machine, path_key(path));
    // Only entries of type "file" open, and an entry without a type counts as a file; an implied
    // folder is never opened.
    if (!entry || member(*entry, "denied") == true || text_member(*entry, "type", "file") != "file") return nullptr;
    if (member(*entry, "read_fails") == true) return std::make_unique<FailingSource>();
    const json& host_path = member(*entry, "host_path");
    if (host_path.is_string()) {
        auto source = std::make_unique<HostFileSource>(host_path_of(host_path.get<std::string>(), machine_.path()));
        if (!source->is_open()) return nullptr;
        return source;
    }
    return std::make_unique<TextSource>(text_member(*entry, "content"));
}

std::optional<std::string> SimKnownFolders::path(KnownFolder folder) {
    auto machine = machine_.read();
    // When the file cannot be read, every folder falls back to its default path below.
    const json& folders = machine ? member(*machine, "folders") : member(json(), "");
    switch (folder) {
        case KnownFolder::Windows: return text_member(folders, "windows", "C:\\Windows");
        case KnownFolder::System: return text_member(folders, "system", "C:\\Windows\\System32");
        case KnownFolder::ProgramFiles: return text_member(folders, "program_files", "C:\\Program Files");
        case KnownFolder::ProgramFilesX86: return text_member(folders, "program_files_x86", "C:\\Program Files (x86)");
        case KnownFolder::ProgramData: return text_member(folders, "program_data", "C:\\ProgramData");
        case KnownFolder::RoamingAppData:
            return text_member(folders, "roaming_app_data", "C:\\Users\\candidate\\AppData\\Roaming");
        case KnownFolder::LocalAppData:
            return text_member(folders, "local_app_data", "C:\\Users\\candidate\\AppData\\Local");
    }
    return std::nullopt;
}

}  // namespace orlix::sim
