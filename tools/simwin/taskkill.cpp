// taskkill.exe /F with /IM or /PID: ends the matching processes of the
// machine, in taskkill's own wording and exit codes.

#include "platform/sim/machine_model.h"
#include "text/text.h"
#include "tool_reply.h"

namespace orlix::simwin {
namespace {

using sim::json;

// Exit status when no process matched; syntax errors and refused terminations exit 1 instead.
constexpr int kNotFoundExit = 128;

}  // namespace

// Arguments are read in order and flags match in any letter case. /IM and /PID each take the next
// argument, and a later one replaces an earlier one. Any other token, or an /IM or /PID with
// nothing after it, ends the run with an invalid-argument error and exit 1.
ToolReply run_taskkill(ToolContext& context, const std::vector<std::string>& arguments) {
    bool forced = false;
    std::string image;
    std::string pid_text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string flag = text::to_upper(arguments[i]);
        if (flag == "/F") {
            forced = true;
        } else if (flag == "/IM" && i + 1 < arguments.size()) {
            image = arguments[++i];
        } else if (flag == "/PID" && i + 1 < arguments.size()) {
            pid_text = arguments[++i];
        } else {
            return ToolReply{"", line("ERROR: Invalid argument/option - '" + arguments[i] + "'.") +
                                     line("Type \"TASKKILL /?\" for usage."), 1};
        }
    }
    // Exactly one of /IM and /PID must be given: both or neither is invalid syntax.
    if (image.empty() == pid_text.empty()) {
        return ToolReply{"", line("ERROR: Invalid syntax.") + line("Type \"TASKKILL /?\" for usage."), 1};
    }
    const std::string wanted = image.empty() ? pid_text : image;
    // wanted_pid is empty when the pid text is not read as a number, and then no process matches.
    const auto wanted_pid = sim::read_u32(json(pid_text));
    ToolReply reply;
    bool matched = false;
    bool refused = false;
    const auto status = context.machine.update([&](json& machine) {
        json& processes = machine["processes"];
        if (!processes.is_array()) return;
        json kept = json::array();
        for (auto& process : processes) {
            const std::string name = sim::text_member(process, "name");
            // The client pid is passed so that an entry standing for the client ("self") resolves
            // to that pid.
            const std::uint32_t pid = sim::process_pid(process, context.client_pid);
            const bool hit = image.empty() ? (wanted_pid && pid == *wanted_pid)
                                           : text::to_lower(name) == text::to_lower(image);
            if (!hit) {
                kept.push_back(process);
                continue;
            }
            matched = true;
            const std::string shown = "\"" + name + "\" with PID " + std::to_string(pid);
            // Without /F, or for a protected process, the match still counts but the process is
            // kept and gets an access-denied message. Success and refusal messages are added in
            // the order of the matching processes.
            if (!forced || sim::member(process, "protected") == true) {
                refused = true;
                reply.standard_error += line("ERROR: The process " + shown + " could not be terminated.") +
                                        line("Reason: Access is denied.");
                kept.push_back(process);
                continue;
            }
            reply.standard_output += line("SUCCESS: The process " + shown + " has been terminated.");
        }
        processes = kept;
    });
    // A failed update is reported as access denied with exit 1, not with the machine's own error.
    if (!status) return ToolReply{"", line("ERROR: Access is denied."), 1};
    // For example, /IM notepad.exe with no such process prints the not-found message and exits
    // 128. If any match was refused, the exit is 1, even when other matches were ended.
    if (!matched) return ToolReply{"", line("ERROR: The process \"" + wanted + "\" not found."), kNotFoundExit};
    reply.exit_code = refused ? 1 : 0;
    return reply;
}

}  // namespace orlix::simwin
