/*
 * Builds reg.exe command lines that add, query and delete REG_DWORD values, and turns their runs
 * into a Status or a number. Every call goes through reg() to platform::run_tool with the caller's
 * deadline. succeeded() maps a run that did not start, or did not exit with 0, to an Error. Each
 * switch-off notes its entry in SWITCH_RESTORE_RECORD and then writes. Each restore hands
 * restore_unless_held a switch-on action and a second action that writes the value back to 0.
 */
#include "system_switches_registry.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "switch_restore_record.h"
#include "text/text.h"

namespace orlix::checks {
namespace {

// Every function here passes its caller's deadline through to this call unchanged.
Result<platform::ChildExit> reg(Platform& platform, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds deadline) {
    return platform::run_tool(platform, platform::Tool::Reg, arguments, deadline);
}

// A run that could not start, or that reg.exe ended with other than 0, is an
// error: the start-failure text, or what reg.exe had to say.
Status succeeded(const Result<platform::ChildExit>& run) {
    if (!run) return Error{run.error()};
    if (!run->exited_with(0)) return Error{platform::failed_run_text(platform::Tool::Reg, *run)};
    return ok_status();
}

// /f makes reg add overwrite an existing value without prompting. For kToastsEnabled with "0" this
// gives: add <key> /v NOC_GLOBAL_SETTING_TOASTS_ENABLED /t REG_DWORD /d 0 /f.
std::vector<std::string> add_arguments(const RegistryDword& value, std::string_view data) {
    return {"add", std::string(value.key), "/v", std::string(value.name), "/t", "REG_DWORD", "/d", std::string(data),
            "/f"};
}

// reg query <key> /v <name>.
Result<platform::ChildExit> query_value(Platform& platform, const RegistryDword& value,
                                        std::chrono::milliseconds deadline) {
    return reg(platform, {"query", std::string(value.key), "/v", std::string(value.name)}, deadline);
}

// The first failure of two writes that both ran.
Status first_failure(Status first, Status second) { return first ? second : first; }

// -1 marks a character that is no hexadecimal digit, and parse_hex_u32 then rejects the whole
// text.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Only the exit status decides the answer; reg.exe's output is not read.
Status write_registry_dword(Platform& platform, const RegistryDword& value, std::string_view data,
                            std::chrono::milliseconds deadline) {
    return succeeded(reg(platform, add_arguments(value, data), deadline));
}

// A query that cannot start counts as absent, the same as a value that reg.exe does not find.
bool registry_value_exists(Platform& platform, const RegistryDword& value, std::chrono::milliseconds deadline) {
    const auto run = query_value(platform, value, deadline);
    return run && run->exited_with(0);
}

// The existence query runs only when reg.exe did start. A delete that could not start keeps its
// start-failure error and runs nothing more.
Status delete_registry_value(Platform& platform, const RegistryDword& value, std::chrono::milliseconds deadline) {
    const auto run = reg(platform, {"delete", std::string(value.key), "/v", std::string(value.name), "/f"}, deadline);
    const Status deleted = succeeded(run);
    // reg.exe fails alike for a value that is not there, which is what a
    // deletion wants; only one still there afterwards is a failure.
    if (!deleted && run && !registry_value_exists(platform, value, deadline)) return ok_status();
    return deleted;
}

std::optional<std::uint32_t> parse_hex_u32(std::string_view digits) {
    // Only one leading "+" is dropped. A text that is just "+" is left empty and so rejected.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // The number accumulates in 64 bits, so the test after each digit sees the true value.
    // "FFFFFFFF" reaches exactly 0xFFFFFFFF and passes, while "FFFFFFFF0" exceeds it on its last
    // digit and gives none.
    std::uint64_t number = 0;
    for (const char c : digits) {
        const int digit = hex_digit(c);
        if (digit < 0) return std::nullopt;
        number = number * 16 + static_cast<std::uint64_t>(digit);
        if (number > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

// Only the first line that contains REG_DWORD is tried. If its last piece does not parse, the
// answer is none even when a later line would have parsed.
std::optional<std::uint32_t> reg_query_dword(std::string_view standard_output) {
    for (const auto line : text::split_lines(standard_output)) {
        if (line.find("REG_DWORD") == std::string_view::npos) continue;
        const auto pieces = text::split_white_space(line);
        std::string_view last = pieces.back();  // the line holds REG_DWORD, so it has a piece
        // A last piece "0x1" becomes "1" and reads as 1. A bare "0x" leaves an empty text, which
        // is rejected.
        if (last.size() > 1 && last.substr(0, 2) == "0x") last.remove_prefix(2);
        return parse_hex_u32(last);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> read_registry_dword(Platform& platform, const RegistryDword& value,
                                                 std::chrono::milliseconds deadline) {
    // Standard output is parsed only after a run that exited with 0.
    const auto run = query_value(platform, value, deadline);
    if (!run || !run->exited_with(0)) return std::nullopt;
    return reg_query_dword(run->standard_output);
}

Status disable_clipboard_history(Platform& platform, std::chrono::milliseconds deadline) {
    // The entry is noted unconditionally, before any write, so it stays recorded even when both
    // writes then fail.
    SWITCH_RESTORE_RECORD.note(platform, SwitchedOff::ClipboardHistory);
    const auto user_value = reg(platform, add_arguments(kClipboardHistoryEnabled, "0"), deadline);
    if (!user_value) return Error{user_value.error()};  // the policy write could not start either
    // A refused user value leaves the policy, which switches history off too
    // where the user may write it.
    if (const auto policy = write_registry_dword(platform, kClipboardHistoryPolicy, "0", deadline); !policy) {
        static std::once_flag logged;
        std::call_once(logged, [&] {
            std::fprintf(stderr, "[Orlix] the clipboard history policy could not be written: %s\n",
                         policy.error().c_str());
        });
    }
    return succeeded(user_value);
}

Status restore_clipboard_history(Platform& platform, std::chrono::milliseconds deadline) {
    // switch_on deletes the policy value even when the write of user value 1 was refused, and then
    // reports the user value's failure first. Only a reg.exe that could not start skips the
    // deletion.
    const auto switch_on = [&]() -> Status {
        const auto user_value = reg(platform, add_arguments(kClipboardHistoryEnabled, "1"), deadline);
        if (!user_value) return Error{user_value.error()};
        return first_failure(succeeded(user_value), delete_registry_value(platform, kClipboardHistoryPolicy, deadline));
    };
    // The second lambda writes both clipboard values 0 again and drops its Status.
    return restore_unless_held(platform, SwitchedOff::ClipboardHistory, switch_on, [&] {
        (void)write_clipboard_history_off_tolerating_refusals(platform, deadline);
    });
}

Status write_clipboard_history_off_tolerating_refusals(Platform& platform, std::chrono::milliseconds deadline) {
    // Both writes run even when reg.exe refuses one. Only a run that cannot start ends the loop
    // early, and then the policy write is not tried after a first write that failed to start.
    for (const auto* value : {&kClipboardHistoryEnabled, &kClipboardHistoryPolicy}) {
        if (const auto run = reg(platform, add_arguments(*value, "0"), deadline); !run) return Error{run.error()};
    }
    return ok_status();
}

Status disable_notifications(Platform& platform, std::chrono::milliseconds deadline) {
    SWITCH_RESTORE_RECORD.note(platform, SwitchedOff::Notifications);
    return write_registry_dword(platform, kToastsEnabled, "0", deadline);
}

// This follows the clipboard restore with a single value: 1 to switch on, and 0 in the second
// action.
Status restore_notifications(Platform& platform, std::chrono::milliseconds deadline) {
    return restore_unless_held(
        platform, SwitchedOff::Notifications,
        [&] { return write_registry_dword(platform, kToastsEnabled, "1", deadline); },
        [&] { (void)write_registry_dword(platform, kToastsEnabled, "0", deadline); });
}

}  // namespace orlix::checks
