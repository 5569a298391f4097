// The runner on Windows. The child gets no console window, the NUL device as
// standard input and two pipes; only those three handles are inherited, so
// that runs on other threads never hold each other's pipes open. It runs in a
// job object, so that the deadline kill takes its whole process tree, and the
// job ends that tree whenever its handle closes: when the run is over, and
// when the client dies however it dies, since the system closes a dead
// process's handles. No tool, nor anything it started, outlives the client.
// A closing client ends the trees of the runs still waiting at once.
// The child gets the tools' environment (tool_environment.h), never the
// client's.

#include "platform/child_runner.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/running_children.h"
#include "platform/windows_command_line.h"
#include "text/text.h"
#include "tool_environment_win.h"
#include "wide_text.h"

namespace orlix::platform {
namespace {

using Clock = std::chrono::steady_clock;

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    HANDLE* out() {
        reset();
        return &handle_;
    }
    void reset() {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

DWORD milliseconds_until(Clock::time_point deadline) {
    const auto now = Clock::now();
    if (now >= deadline) return 0;
    return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

// Reads until the pipe ends, or until the run gives up on it.
void read_to_end(HANDLE pipe, std::string& sink, const std::atomic<bool>& given_up) {
    char buffer[65536];
    DWORD got = 0;
    while (!given_up && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

// reg.exe and taskkill.exe write in the console's code page, which for the
// hidden console they are given is the OEM code page (437, 850, ...): a
// German or French message would not be UTF-8. PowerShell is told to write
// UTF-8 (powershell_output.h).
bool writes_oem_text(std::string_view program_path) {
    const auto separator = program_path.find_last_of("\\/");
    const std::string_view name = separator == std::string_view::npos ? program_path : program_path.substr(separator + 1);
    return text::equals_ignore_ascii_case(name, "reg.exe") || text::equals_ignore_ascii_case(name, "taskkill.exe");
}

std::string decode_output(std::string_view program_path, std::string_view bytes) {
    if (writes_oem_text(program_path)) return windows::from_code_page(bytes, CP_OEMCP);
    return text::decode_utf8_lossy(bytes);
}

}  // namespace

Result<ChildExit> run_hidden_child(const std::string& program_path, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds deadline) {
    using windows::system_error_text;
    if (running_children().closing()) return Error{client_closing_text()};
    const auto ends_at = Clock::now() + deadline;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

    Handle out_read, out_write, err_read, err_write;
    if (!CreatePipe(out_read.out(), out_write.out(), &inheritable, 0) ||
        !CreatePipe(err_read.out(), err_write.out(), &inheritable, 0)) {
        return Error{system_error_text(GetLastError())};
    }
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
    Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  OPEN_EXISTING, 0, nullptr));
    if (!null_input.get()) return Error{system_error_text(GetLastError())};

    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_storage(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) return Error{system_error_text(GetLastError())};
    HANDLE inherited[3] = {null_input.get(), out_write.get(), err_write.get()};
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                              nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = err_write.get();
    startup.lpAttributeList = attributes;

    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (job.get()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
            job.reset();  // a job that would not end with us is no use
    }
    const std::wstring application = windows::to_wide(program_path);
    std::wstring command_line = windows::to_wide(windows_command_line(program_path, arguments));
    std::wstring environment = windows::tool_environment_block();
    PROCESS_INFORMATION process{};
    // The application name is given, so the search path is never consulted.
    const BOOL created = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                       CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                                           CREATE_UNICODE_ENVIRONMENT,
                                       environment.data(), nullptr, &startup.StartupInfo, &process);
    const DWORD create_error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    out_write.reset();
    err_write.reset();
    null_input.reset();
    if (!created) return Error{system_error_text(create_error)};
    Handle child(process.hProcess);
    Handle main_thread(process.hThread);
    const bool in_job = job.get() && AssignProcessToJobObject(job.get(), child.get());
    // The handles outlive the registration, so the kill never reaches another process.
    const auto kill_tree = [job = job.get(), process = child.get(), in_job] {
        if (in_job) TerminateJobObject(job, 1);
        TerminateProcess(process, 1);
    };
    const auto ticket = running_children().add(kill_tree);
    if (!ticket) {
        kill_tree();
        WaitForSingleObject(child.get(), INFINITE);
        return Error{client_closing_text()};
    }
    ResumeThread(main_thread.get());

    std::string out_bytes;
    std::string err_bytes;
    std::mutex mutex;
    std::condition_variable drained;
    int streams_done = 0;
    std::atomic<bool> given_up{false};
    auto reader = [&](HANDLE pipe, std::string& sink) {
        read_to_end(pipe, sink, given_up);
        std::lock_guard lock(mutex);
        ++streams_done;
        drained.notify_all();
    };
    std::thread out_reader(reader, out_read.get(), std::ref(out_bytes));
    std::thread err_reader(reader, err_read.get(), std::ref(err_bytes));

    bool finished = WaitForSingleObject(child.get(), milliseconds_until(ends_at)) == WAIT_OBJECT_0;
    if (finished) {
        // The pipes stay open while anything the child started holds them.
        std::unique_lock lock(mutex);
        finished = drained.wait_until(lock, ends_at, [&] { return streams_done == 2; });
    }
    running_children().remove(*ticket);
    if (!finished) {
        kill_tree();
        WaitForSingleObject(child.get(), INFINITE);
        // A process outside the job may still hold a pipe, so a read need not
        // end by itself. A cancel reaches only a read in progress: one that a
        // reader starts just after it would wait for ever, so the readers are
        // told to stop and cancelled until both are done.
        given_up = true;
        std::unique_lock lock(mutex);
        while (streams_done < 2) {
            CancelIoEx(out_read.get(), nullptr);
            CancelIoEx(err_read.get(), nullptr);
            drained.wait_for(lock, std::chrono::milliseconds(10), [&] { return streams_done == 2; });
        }
    }
    out_reader.join();
    err_reader.join();
    if (running_children().closing()) return Error{client_closing_text()};
    if (!finished) return Error{deadline_passed_text(program_path, deadline)};

    DWORD exit_code = 0;
    ChildExit exit;
    if (GetExitCodeProcess(child.get(), &exit_code)) exit.exit_code = static_cast<int>(exit_code);
    exit.standard_output = decode_output(program_path, out_bytes);
    exit.standard_error = decode_output(program_path, err_bytes);
    return exit;
}

}  // namespace orlix::platform
