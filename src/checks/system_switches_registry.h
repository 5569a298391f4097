#pragma once
// Per-user switches kept as REG_DWORD values under HKEY_CURRENT_USER and
// written with reg.exe as the invoking user: toast notifications, and the
// clipboard history with its policy value. A switch reg.exe did not make is
// an error: the text of a reg.exe that cannot run, else reg.exe's error
// output, else "reg exited with status N".
//
// The four commands here run on the UI thread inside the dispatcher and wait
// for reg.exe there, so they use the short UI-thread deadline.
//
// A switch-off adds or joins its entry in the restore record before it
// writes; a restore writes only when no other living client holds the
// setting off, and removes the entry once it has succeeded
// (switch_restore_record.h). The switch-offs never wait for the recovery.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"

namespace orlix::checks {

using platform::Platform;

// A registry value as reg.exe takes it.
struct RegistryDword {
    std::string_view key;
    std::string_view name;
};

inline constexpr RegistryDword kToastsEnabled{
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings", "NOC_GLOBAL_SETTING_TOASTS_ENABLED"};
inline constexpr RegistryDword kClipboardHistoryEnabled{"HKCU\\Software\\Microsoft\\Clipboard",
                                                        "EnableClipboardHistory"};
inline constexpr RegistryDword kClipboardHistoryPolicy{"HKCU\\Software\\Policies\\Microsoft\\Windows\\System",
                                                       "AllowClipboardHistory"};

// EnableClipboardHistory 0, then the policy AllowClipboardHistory 0; the
// policy write is not tried when reg.exe could not run for the first, and is
// when reg.exe refused the first. Only the user value decides the answer:
// HKCU\Software\Policies is read-only for a standard user (and for an
// administrator without elevation), so a failed policy write is only logged,
// once per process.
Status disable_clipboard_history(Platform& platform, std::chrono::milliseconds deadline = platform::kUiThreadDeadline);

// EnableClipboardHistory 1, then the policy value deleted: history ends up on
// whatever it was before the exam. A policy value that was not there is no
// failure.
Status restore_clipboard_history(Platform& platform, std::chrono::milliseconds deadline = platform::kUiThreadDeadline);

// NOC_GLOBAL_SETTING_TOASTS_ENABLED 0 and 1.
Status disable_notifications(Platform& platform, std::chrono::milliseconds deadline = platform::kUiThreadDeadline);
Status restore_notifications(Platform& platform, std::chrono::milliseconds deadline = platform::kUiThreadDeadline);

// The two writes of disable_clipboard_history for the monitor, where only a
// reg.exe that cannot run is an error: the policy key is often not the
// user's to write, and history found switched on is emptied all the same.
Status write_clipboard_history_off_tolerating_refusals(Platform& platform, std::chrono::milliseconds deadline);

// The parts, for tests and reuse.

// reg add <key> /v <name> /t REG_DWORD /d <data> /f.
Status write_registry_dword(Platform& platform, const RegistryDword& value, std::string_view data,
                            std::chrono::milliseconds deadline);

// reg delete <key> /v <name> /f; when reg.exe fails, the value counts as
// deleted unless a query still finds it.
Status delete_registry_value(Platform& platform, const RegistryDword& value, std::chrono::milliseconds deadline);

// reg query <key> /v <name> exits with 0.
bool registry_value_exists(Platform& platform, const RegistryDword& value, std::chrono::milliseconds deadline);

// reg query <key> /v <name>: the value's number, or none when reg.exe cannot
// run, exits with other than 0 or prints no readable REG_DWORD line.
std::optional<std::uint32_t> read_registry_dword(Platform& platform, const RegistryDword& value,
                                                 std::chrono::milliseconds deadline);

// The number on the first REG_DWORD line of reg.exe's query output: its last
// white-space-separated piece, one "0x" removed, read as hexadecimal.
std::optional<std::uint32_t> reg_query_dword(std::string_view standard_output);

// An unsigned 32-bit hexadecimal number: an optional "+", then one or more
// hexadecimal digits, nothing else.
std::optional<std::uint32_t> parse_hex_u32(std::string_view digits);

}  // namespace orlix::checks
