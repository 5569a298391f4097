/*
 * Reads and writes the simulated machine's JSON file under a flock on a sibling ".lock" file: read
 * takes it shared, while update and write take it exclusive. A write goes to a per-process
 * temporary file that is then renamed over the machine file, so a reader sees either the old or
 * the new whole file. update reads, changes and writes back under one exclusive lock, so two
 * updaters cannot lose each other's change.
 */
#include "machine_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace orlix::sim {
namespace {

class FileLock {
public:
    // If the lock file cannot be opened, or flock fails for a reason other than an interrupted
    // call, the object holds no lock and the caller goes on without one.
    FileLock(const std::string& machine_path, int operation) {
        fd_ = ::open((machine_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, operation) != 0 && errno == EINTR) {
            }
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }

private:
    int fd_ = -1;
};

Result<nlohmann::json> read_unlocked(const std::string& path) {
    // A writer that does not use the lock (a test editing the file by hand)
    // may be caught half-way; a few short retries ride over that.
    std::string last_error;
    // A file that cannot be opened fails at once. One that will not parse is tried five times, 20
    // ms apart, so a broken file costs about 100 ms before its error is returned.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return Error{"cannot open simulated machine " + path};
        std::stringstream content;
        content << in.rdbuf();
        auto parsed = nlohmann::json::parse(content.str(), nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) return parsed;
        last_error = "simulated machine " + path + " is not a JSON object";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Error{last_error};
}

Status write_unlocked(const std::string& path, const nlohmann::json& machine) {
    // The pid in the name keeps two processes writing at the same moment from sharing a temporary
    // file.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return Error{"cannot write " + temporary};
        out << machine.dump(2) << '\n';
        if (!out.flush()) return Error{"cannot write " + temporary};
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::system_category().message(errno);
        std::remove(temporary.c_str());
        return Error{"cannot replace " + path + ": " + reason};
    }
    return ok_status();
}

}  // namespace

Result<nlohmann::json> MachineFile::read() const {
    FileLock lock(path_, LOCK_SH);
    return read_unlocked(path_);
}

Status MachineFile::update(const std::function<void(nlohmann::json&)>& change) const {
    FileLock lock(path_, LOCK_EX);
    auto machine = read_unlocked(path_);
    if (!machine) return Error{machine.error()};
    change(*machine);
    return write_unlocked(path_, *machine);
}

Status MachineFile::write(const nlohmann::json& machine) const {
    FileLock lock(path_, LOCK_EX);
    return write_unlocked(path_, machine);
}

}  // namespace orlix::sim
