#include "snapshot_writer.h"

#include <atomic>
#include <system_error>

#include "base64_strict.h"
#include "snapshot_files.h"
#include "text/utf8_path.h"

namespace orlix::session {
namespace {

namespace fs = std::filesystem;

// How many suffixes a millisecond may take before the write gives up.
constexpr int kMaxNameAttempts = 1000;

std::string snapshot_name(std::uint64_t millis, int attempt) {
    std::string name = "snap_" + std::to_string(millis);
    if (attempt > 0) name += "_" + std::to_string(attempt);
    return name + ".jpg";
}

// A name no other writer uses at the same time: this process, this call.
fs::path temporary_path(const fs::path& folder, std::uint64_t millis) {
    static std::atomic<unsigned> counter{0};
    return folder / (".snap_" + std::to_string(millis) + "-" + std::to_string(counter++) + ".tmp");
}

// Writes the bytes under a temporary name, then gives the whole file the
// first free snapshot name, so a reader never sees half a frame and no
// frame replaces another.
Result<fs::path> write_snapshot(const fs::path& folder, std::uint64_t millis, const std::string& bytes) {
    fs::path temporary = temporary_path(folder, millis);
    for (int tries = 0; fs::exists(temporary) && tries < kMaxNameAttempts; ++tries)
        temporary = temporary_path(folder, millis);
    if (auto written = write_new_file(temporary, bytes); !written) return Error{written.error()};
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const fs::path target = folder / snapshot_name(millis, attempt);
        auto renamed = rename_without_replacing(temporary, target);
        if (renamed && !*renamed) continue;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        if (!renamed) return Error{renamed.error()};
        return target;
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error{"every snapshot name of this millisecond is taken"};
}

}  // namespace

std::optional<fs::path> app_data_folder(const std::optional<std::string>& roaming_app_data) {
    if (!roaming_app_data || roaming_app_data->empty()) return std::nullopt;
    fs::path roaming = text::path_from_utf8(*roaming_app_data);
    if (!roaming.is_absolute()) return std::nullopt;
    return roaming / std::string(kAppIdentifier);
}

Result<std::string> save_webcam_snapshot(const std::optional<fs::path>& app_data, std::string_view data_base64,
                                         const WallClock& clock) {
    if (!app_data) return Error{"unknown path"};
    const fs::path folder = *app_data / std::string(kSnapshotsFolder);
    if (auto created = create_folders(folder); !created) return Error{created.error()};

    const std::uint64_t millis = unix_millis(clock());
    auto bytes = decode_base64_strict(data_base64);
    if (!bytes) return Error{"base64 decode: " + bytes.error()};

    auto written = write_snapshot(folder, millis, *bytes);
    if (!written) return Error{written.error()};
    return text::utf8_of_path(*written);
}

}  // namespace orlix::session
