// A child for the Windows runner tests, driven by its first argument:
//   exit N              exit with status N
//   args                print each further argument, as CommandLineToArgvW
//                       splits the command line, on a line of its own (UTF-8)
//   non-ascii           print a fixed non-ASCII text in UTF-8
//   flood BYTES         write BYTES bytes to standard output and to standard
//                       error, interleaved
//   stdin               report how many bytes standard input held
//   hang PIDFILE        start a grandchild that sleeps (it inherits the
//                       pipes), write both pids to PIDFILE, sleep
//   client PIDFILE      run "hang PIDFILE" through the runner with a long
//                       deadline, as the client runs its tools
//   closing PIDFILE     run "hang PIDFILE" through the runner, close the client
//                       while it waits, then try another run; exits 0 when both
//                       runs answer the closing text and the tree has ended
//   env NAME            print the variable's value (UTF-8), or "(none)"
//   environment         print every variable, "NAME=value" on a line of its
//                       own (UTF-8); the hidden "=C:" entries of the drives'
//                       folders are left out
//   lock FILE           take the file's lock, then sleep holding it
//   hand-over PID FILE  duplicate standard output into process PID, a process
//                       outside the runner's job, write the handle's value in
//                       that process to FILE, sleep
//   oem TEXT            print TEXT in the OEM code page, as reg.exe and
//                       taskkill.exe write, on standard output and error;
//                       exit 8 when the code page cannot hold it
//   sleep               sleep

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_runner.h"
#include "platform/file_lock.h"
#include "windows_test_support.h"

namespace {

using orlix::testing::windows::utf8;
using orlix::testing::windows::wide;

void write_all(DWORD which, const std::string& bytes) {
    const HANDLE stream = GetStdHandle(which);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(stream, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0)
            ExitProcess(3);
        done += written;
    }
}

std::vector<std::string> arguments() {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(utf8(split[i]));
    LocalFree(split);
    return result;
}

std::wstring own_path() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, length);
}

DWORD start_sleeping_grandchild() {
    std::wstring command_line = L"\"" + own_path() + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Inherits this child's standard handles, so it holds the runner's pipes.
    if (!CreateProcessW(own_path().c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        ExitProcess(4);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

}  // namespace

int main() {
    const std::vector<std::string> args = arguments();
    if (args.size() < 2) return 2;
    const std::string& mode = args[1];
    if (mode == "exit" && args.size() > 2) return std::stoi(args[2]);
    if (mode == "args") {
        for (std::size_t i = 2; i < args.size(); ++i) write_all(STD_OUTPUT_HANDLE, args[i] + "\n");
        return 0;
    }
    if (mode == "non-ascii") {
        write_all(STD_OUTPUT_HANDLE, std::string(orlix::testing::windows::kNonAsciiText) + "\n");
        write_all(STD_ERROR_HANDLE, std::string(orlix::testing::windows::kNonAsciiText) + "\n");
        return 0;
    }
    if (mode == "flood" && args.size() > 2) {
        const std::size_t total = std::stoull(args[2]);
        const std::string out_chunk(4096, 'o'), err_chunk(4096, 'e');
        for (std::size_t done = 0; done < total; done += 4096) {
            const std::size_t size = std::min<std::size_t>(4096, total - done);
            write_all(STD_OUTPUT_HANDLE, out_chunk.substr(0, size));
            write_all(STD_ERROR_HANDLE, err_chunk.substr(0, size));
        }
        return 0;
    }
    if (mode == "stdin") {
        char buffer[256];
        DWORD got = 0;
        std::size_t total = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) total += got;
        write_all(STD_OUTPUT_HANDLE, std::to_string(total) + "\n");
        return 0;
    }
    if (mode == "hang" && args.size() > 2) {
        const DWORD grandchild = start_sleeping_grandchild();
        const std::string pids = std::to_string(GetCurrentProcessId()) + " " + std::to_string(grandchild) + "\n";
        const HANDLE file = CreateFileW(wide(args[2]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 5;
        DWORD written = 0;
        WriteFile(file, pids.data(), static_cast<DWORD>(pids.size()), &written, nullptr);
        CloseHandle(file);
        write_all(STD_OUTPUT_HANDLE, "started\n");
        Sleep(INFINITE);
    }
    if (mode == "closing" && args.size() > 2) {
        orlix::Result<orlix::platform::ChildExit> hung = orlix::Error{"not run"};
        std::thread run([&] { hung = orlix::platform::run_hidden_child(utf8(own_path()), {"hang", args[2]}, std::chrono::minutes(10)); });
        DWORD child = 0, grandchild = 0;
        for (int i = 0; i < 600 && grandchild == 0; ++i) {
            Sleep(50);
            std::ifstream(wide(args[2]).c_str()) >> child >> grandchild;
        }
        if (grandchild == 0) return 7;
        orlix::platform::end_running_children();
        run.join();
        if (hung.ok() || hung.error() != orlix::platform::client_closing_text()) return 8;
        if (!orlix::testing::windows::await_process_end(child) || !orlix::testing::windows::await_process_end(grandchild))
            return 9;
        const auto later = orlix::platform::run_hidden_child(utf8(own_path()), {"exit", "0"}, std::chrono::seconds(10));
        return !later.ok() && later.error() == orlix::platform::client_closing_text() ? 0 : 10;
    }
    if (mode == "client" && args.size() > 2) {
        const auto run = orlix::platform::run_hidden_child(utf8(own_path()), {"hang", args[2]}, std::chrono::minutes(10));
        return run.ok() ? 0 : 6;
    }
    if (mode == "env" && args.size() > 2) {
        wchar_t value[1024];
        const DWORD length = GetEnvironmentVariableW(wide(args[2]).c_str(), value, 1024);
        write_all(STD_OUTPUT_HANDLE, (length == 0 ? std::string("(none)") : utf8(std::wstring(value, length))) + "\n");
        return 0;
    }
    if (mode == "environment") {
        wchar_t* block = GetEnvironmentStringsW();
        if (!block) return 12;
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
            if (entry[0] != L'=') write_all(STD_OUTPUT_HANDLE, utf8(entry) + "\n");
        FreeEnvironmentStringsW(block);
        return 0;
    }
    if (mode == "lock" && args.size() > 2) {
        const auto lock = orlix::platform::try_lock_file(std::filesystem::path(wide(args[2])));
        if (!lock.ok() || !*lock) return 11;
        Sleep(INFINITE);
    }
    if (mode == "hand-over" && args.size() > 3) {
        const HANDLE outside = OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(std::stoul(args[2])));
        HANDLE held = nullptr;
        if (!outside || !DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), outside, &held, 0,
                                         FALSE, DUPLICATE_SAME_ACCESS))
            return 5;
        // Written whole under another name first, so that no reader sees half of it.
        const std::wstring file = wide(args[3]);
        const std::wstring partial = file + L".partial";
        std::ofstream(partial.c_str()) << reinterpret_cast<std::uintptr_t>(held) << "\n";
        if (!MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) return 6;
        Sleep(INFINITE);
    }
    if (mode == "oem" && args.size() > 2) {
        const std::wstring text = wide(args[2] + "\n");
        BOOL lossy = FALSE;
        const int size = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, &lossy);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), bytes.data(),
                            size, nullptr, &lossy);
        if (size <= 0 || lossy) return 8;
        write_all(STD_OUTPUT_HANDLE, bytes);
        write_all(STD_ERROR_HANDLE, bytes);
        return 0;
    }
    if (mode == "sleep") Sleep(INFINITE);
    return 2;
}
