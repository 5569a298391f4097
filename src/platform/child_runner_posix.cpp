// The runner on Linux, where the simulated machine's tools run. The child
// leads a process group of its own so that a deadline kill reaches everything
// it started, as terminating a job object does on Windows. It also dies with
// the client: a client that is killed or crashes leaves no hung tool behind,
// as closing the last handle of a kill-on-close job object does on Windows.
// (The signal comes when the starting thread ends; the runner's thread waits
// for the child, so that is when the client dies.)

#include "child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "running_children.h"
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

// dup2 leaves close-on-exec set when both numbers are the same descriptor.
bool move_fd(int from, int to) {
    if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
    return ::dup2(from, to) >= 0;
}

// Between vfork and exec the child runs only system calls: it shares the
// client's memory while the calling thread waits, the other threads of the
// client did not come along, and any lock they held stays held.
[[noreturn]] void become_child(const char* path, char* const* argv, int out_fd, int err_fd, int report_fd,
                               pid_t client) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The client may have died before the line above took effect.
    if (::getppid() != client) ::_exit(127);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        ::sigaction(signal_number, &default_action, nullptr);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // Close-on-exec: once moved to standard input, the descriptor it was
    // opened on must not reach the program as a stray one.
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input < 0 || !move_fd(null_input, STDIN_FILENO) || !move_fd(out_fd, STDOUT_FILENO) ||
        !move_fd(err_fd, STDERR_FILENO) || ::sigprocmask(SIG_SETMASK, &no_signals, nullptr) != 0) {
        const int error = errno;
        (void)!::write(report_fd, &error, sizeof error);
        ::_exit(127);
    }
    ::execve(path, argv, environ);
    const int error = errno;
    (void)!::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

// Starts the child with its output on the two pipes. Answers its pid, or the
// system's text when it could not be started (exec's own error included).
Result<pid_t> start_child(const std::string& program_path, const std::vector<std::string>& arguments, Pipe& out,
                          Pipe& err) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program_path.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Closes on exec: nothing arrives on it when the program started.
    auto report = make_pipe();
    if (!report) return Error{report.error()};

    // No handler of the client may run in the child before exec resets them.
    sigset_t all_signals;
    sigset_t previous;
    sigfillset(&all_signals);
    ::pthread_sigmask(SIG_SETMASK, &all_signals, &previous);
    const pid_t client = ::getpid();
    // vfork, not fork: copying the page tables of a client that maps a web
    // engine costs milliseconds of CPU for every tool the checks start.
    const pid_t pid = ::vfork();
    if (pid == 0)
        become_child(program_path.c_str(), argv.data(), out.write_end.get(), err.write_end.get(),
                     report->write_end.get(), client);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return Error{system_text(fork_error)};

    report->write_end.reset();
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report->read_end.get(), &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return Error{system_text(exec_error)};
    }
    return pid;
}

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
    if (running_children().closing()) return Error{client_closing_text()};
    const auto ends_at = Clock::now() + deadline;
    auto out_pipe = make_pipe();
    if (!out_pipe) return Error{out_pipe.error()};
    auto err_pipe = make_pipe();
    if (!err_pipe) return Error{err_pipe.error()};

    const auto started = start_child(program_path, arguments, *out_pipe, *err_pipe);
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();
    if (!started) return Error{started.error()};
    const pid_t pid = *started;

    // Until it is reaped the child's id still names its group.
    const auto kill_group = [pid] { ::kill(-pid, SIGKILL); };
    const auto ticket = running_children().add(kill_group);
    if (!ticket) {
        kill_group();
        reap(pid);
        return Error{client_closing_text()};
    }

    std::string out_bytes;
    std::string err_bytes;
    const bool finished = drain_until(out_pipe->read_end, err_pipe->read_end, out_bytes, err_bytes, ends_at) &&
                          await_exit_until(pid, ends_at);
    running_children().remove(*ticket);
    if (!finished) kill_group();
    const auto exit_code = reap(pid);
    if (running_children().closing()) return Error{client_closing_text()};
    if (!finished) return Error{deadline_passed_text(program_path, deadline)};

    ChildExit exit;
    exit.exit_code = exit_code;
    exit.standard_output = text::decode_utf8_lossy(out_bytes);
    exit.standard_error = text::decode_utf8_lossy(err_bytes);
    return exit;
}

}  // namespace orlix::platform
