#include "snapshot_writer.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "base64_strict.h"

namespace orlix::session {
namespace {

namespace fs = std::filesystem;

// How many suffixes a millisecond may take before the write gives up.
constexpr int kMaxNameAttempts = 1000;

// The operating system's description, as the page reads it.
Error os_error(int code) {
    return Error{std::system_category().message(code) + " (os error " + std::to_string(code) + ")"};
}

std::string snapshot_name(std::uint64_t millis, int attempt) {
    std::string name = "snap_" + std::to_string(millis);
    if (attempt > 0) name += "_" + std::to_string(attempt);
    return name + ".jpg";
}

// Writes the bytes to a new file that no one else has open.
Result<fs::path> write_temporary(const fs::path& folder, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    const fs::path path =
        folder / (".snap-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return os_error(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return os_error(code);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(path.c_str());
        return os_error(code);
    }
    return path;
}

// Gives the finished file its name without replacing anything: a hard link
// fails when the name is taken, where a rename would overwrite.
Result<fs::path> publish(const fs::path& temporary, const fs::path& folder, std::uint64_t millis) {
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const fs::path target = folder / snapshot_name(millis, attempt);
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return target;
        }
        if (errno != EEXIST) {
            const int code = errno;
            ::unlink(temporary.c_str());
            return os_error(code);
        }
    }
    ::unlink(temporary.c_str());
    return os_error(EEXIST);
}

}  // namespace

std::optional<fs::path> app_data_folder(const std::optional<std::string>& roaming_app_data) {
    if (!roaming_app_data || roaming_app_data->empty()) return std::nullopt;
    fs::path roaming(*roaming_app_data);
    if (!roaming.is_absolute()) return std::nullopt;
    return roaming / std::string(kAppIdentifier);
}

Result<std::string> save_webcam_snapshot(const std::optional<fs::path>& app_data, std::string_view data_base64,
                                         const WallClock& clock) {
    if (!app_data) return Error{"unknown path"};
    const fs::path folder = *app_data / std::string(kSnapshotsFolder);
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) return os_error(failure.value());

    const std::uint64_t millis = unix_millis(clock());
    auto bytes = decode_base64_strict(data_base64);
    if (!bytes) return Error{"base64 decode: " + bytes.error()};

    auto temporary = write_temporary(folder, *bytes);
    if (!temporary) return Error{temporary.error()};
    auto published = publish(*temporary, folder, millis);
    if (!published) return Error{published.error()};
    return published->string();
}

}  // namespace orlix::session
