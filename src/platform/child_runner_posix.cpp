// The runner on Linux, where the simulated machine's tools run. The child
// leads a process group of its own so that a deadline kill reaches everything
// it started, as terminating a job object does on Windows.

#include "child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "text/text.h"

extern char** environ;

namespace orlix::platform {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

std::string system_text(int error_number) { return std::system_category().message(error_number); }

struct Pipe {
    Fd read_end;
    Fd write_end;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error{system_text(errno)};
    Pipe pipe;
    pipe.read_end = Fd(fds[0]);
    pipe.write_end = Fd(fds[1]);
    return pipe;
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Reads both pipes until each reports end of file or the deadline passes.
// Returns false when the deadline passed first.
bool drain_until(Fd& out, Fd& err, std::string& out_bytes, std::string& err_bytes, Clock::time_point deadline) {
    std::array<char, 65536> buffer;
    while (out.get() >= 0 || err.get() >= 0) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(wait));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Fd* streams[2] = {&out, &err};
        std::string* sinks[2] = {&out_bytes, &err_bytes};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                streams[i]->reset();
            }
        }
    }
    return true;
}

// Waits until the child has ended, without reaping it: a child that outlives
// the deadline must still be there for the group kill.
bool await_exit_until(pid_t pid, Clock::time_point deadline) {
    auto pause = std::chrono::microseconds(200);
    while (true) {
        siginfo_t info{};
        const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc == 0 && info.si_pid == pid) return true;
        if (rc != 0 && errno != EINTR) return true;  // nothing to wait for
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

std::optional<int> reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
}

}  // namespace

Result<ChildExit> run_hidden_child(const std::string& program_path, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds deadline) {
    const auto ends_at = Clock::now() + deadline;
    auto out_pipe = make_pipe();
    if (!out_pipe) return Error{out_pipe.error()};
    auto err_pipe = make_pipe();
    if (!err_pipe) return Error{err_pipe.error()};

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_pipe->write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err_pipe->write_end.get(), STDERR_FILENO);
    sigset_t no_signals;
    sigset_t all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    posix_spawnattr_setsigdefault(&setup.attributes, &all_signals);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program_path.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program_path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();
    if (spawned != 0) return Error{system_text(spawned)};

    std::string out_bytes;
    std::string err_bytes;
    const bool finished = drain_until(out_pipe->read_end, err_pipe->read_end, out_bytes, err_bytes, ends_at) &&
                          await_exit_until(pid, ends_at);
    if (!finished) {
        // The child is not reaped yet, so its group id still names its group.
        ::kill(-pid, SIGKILL);
        reap(pid);
        return Error{deadline_passed_text(program_path, deadline)};
    }
    const auto exit_code = reap(pid);

    ChildExit exit;
    exit.exit_code = exit_code;
    exit.standard_output = text::decode_utf8_lossy(out_bytes);
    exit.standard_error = text::decode_utf8_lossy(err_bytes);
    return exit;
}

}  // namespace orlix::platform
