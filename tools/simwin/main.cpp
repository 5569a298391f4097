// One program installed as powershell, reg, cmd and taskkill. It answers as
// the real tool would for the simulated machine named by ORLIX_SIM_MACHINE,
// applies what a control changes to that file, logs every call, and obeys
// the machine's fault injection for its tool.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/machine_model.h"
#include "platform/sim/sim_settings.h"
#include "tool_reply.h"

namespace {

using namespace orlix;
using nlohmann::json;

// Keeps only the part after the last '/' and drops ".exe" only when it ends the name, so
// "/opt/bin/reg.exe" gives "reg" but "reg.exe.bak" stays as it is. A backslash is not treated as a
// separator.
std::string tool_of(const char* argv0) {
    std::string name = argv0;
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const auto dot = name.rfind(".exe");
    if (dot != std::string::npos && dot + 4 == name.size()) name.resize(dot);
    return name;
}

// Loops because write may take fewer bytes than offered. It gives up silently on an error or a
// zero-byte write, so output can end short with no sign of it.
void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

// The delay field is written only when the machine set one for this tool, so a log reader can tell
// a configured delay of zero from no delay.
void log_call(const std::string& machine_path, const std::string& tool, const std::vector<std::string>& arguments,
              std::optional<std::uint32_t> startup_delay_ms) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    json record = {{"tool", tool},
                   {"args", arguments},
                   {"pid", ::getpid()},
                   {"time_ms", std::chrono::duration_cast<std::chrono::milliseconds>(now).count()}};
    if (startup_delay_ms) record["startup_delay_ms"] = *startup_delay_ms;
    const int fd = ::open(sim::call_log_path(machine_path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // If the log cannot be opened, the call goes unlogged and the tool still runs and answers.
    if (fd < 0) return;
    // One write per record keeps records whole when tools run side by side.
    write_all(fd, record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    ::close(fd);
}

// A fault with an empty or absent "match" hits every call. Otherwise any argument containing the
// text hits it: match "Get-PnpDevice" hits a powershell call whose script contains that cmdlet.
bool fault_applies(const json& fault, const std::vector<std::string>& arguments) {
    const std::string match = sim::text_member(fault, "match");
    if (match.empty()) return true;
    for (const auto& argument : arguments) {
        if (argument.find(match) != std::string::npos) return true;
    }
    return false;
}

// pause returns after each handled signal, so the loop keeps the process stuck until a signal ends
// it.
[[noreturn]] void hang() {
    while (true) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tool = tool_of(argv[0]);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const sim::SimSettings settings = sim::SimSettings::from_environment();
    const sim::MachineFile machine(settings.machine_path);
    auto state = machine.read();
    // A real tool takes its time to start (Windows PowerShell a good part of
    // a second) before it runs what it was given; the machine may say how long.
    const auto startup_delay_ms =
        state ? sim::read_u32(sim::member(sim::member(*state, "startup_delay_ms"), tool)) : std::nullopt;
    if (startup_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(*startup_delay_ms));
    // The call is logged after the delay and before the read result is checked, so calls on an
    // unreadable machine still appear in the log.
    log_call(settings.machine_path, tool, arguments, startup_delay_ms);

    if (!state) {
        write_all(STDERR_FILENO, "simwin: " + state.error() + "\n");
        return 1;
    }
    const json fault = sim::tool_fault(*state, tool);
    // An empty mode means no fault, so every fault branch below is skipped.
    const std::string mode = fault.is_null() ? "" : fault["mode"].get<std::string>();
    const bool faulty = !mode.empty() && fault_applies(fault, arguments);
    // A hang is checked first: such a call neither writes anything nor exits.
    if (faulty && mode == "hang") hang();
    // Writes a fixed byte string in place of any answer and exits 0 without running the tool, so
    // the machine is left unchanged.
    if (faulty && mode == "garbage") {
        write_all(STDOUT_FILENO, std::string("\xff\xfe garbage \xc3\x28 \xed\xa0\x80 \xf0\x9f\x98\r\n"));
        return 0;
    }
    // The tool does not run. Standard error carries the fault's text, or "simulated failure", and
    // the exit status is the fault's exit_code, or 1 when it is absent.
    if (faulty && mode == "fail") {
        write_all(STDERR_FILENO, sim::text_member(fault, "stderr", "simulated failure") + "\r\n");
        return sim::read_u32(sim::member(fault, "exit_code")).value_or(1);
    }

    // The tools get the caller's process id from getppid.
    simwin::ToolContext context{machine, static_cast<std::uint32_t>(::getppid())};
    simwin::ToolReply reply;
    if (tool == "powershell") {
        reply = simwin::run_powershell(context, arguments);
    } else if (tool == "reg") {
        reply = simwin::run_reg(context, arguments);
    } else if (tool == "taskkill") {
        reply = simwin::run_taskkill(context, arguments);
    } else if (tool == "cmd") {
        reply = simwin::run_cmd(context, arguments);
    } else {
        write_all(STDERR_FILENO, "simwin: installed under an unknown name: " + tool + "\n");
        // 127 is the shell's status for a command it cannot find.
        return 127;
    }
    // These three modes act after the tool has run, so any change it made to the machine stays.
    // The stdout text goes before the real output, the stderr line goes after it, and exit_code
    // replaces the status only.
    if (faulty && mode == "stdout") reply.standard_output = sim::text_member(fault, "stdout") + reply.standard_output;
    if (faulty && mode == "stderr") reply.standard_error += sim::text_member(fault, "stderr", "simulated warning") + "\r\n";
    if (faulty && mode == "exit_code") reply.exit_code = sim::read_u32(sim::member(fault, "exit_code")).value_or(1);
    // All of standard output is written before any standard error.
    write_all(STDOUT_FILENO, reply.standard_output);
    write_all(STDERR_FILENO, reply.standard_error);
    return reply.exit_code;
}
