#pragma once
// Reading the simulated machine's JSON: the conventions every reader shares
// (the "self" process id, numbers written as hexadecimal text, Windows paths
// compared without case). The schema is described in docs/simulated-machine.md.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orlix::sim {

using nlohmann::json;

// A number, or a text of decimal or "0x" hexadecimal digits.
std::optional<std::uint32_t> read_u32(const json& value);

// A process's pid: a number, or "self" for the process given as self_pid
// (the client: getpid() in the client, getppid() in a fake tool it started).
std::uint32_t process_pid(const json& process, std::uint32_t self_pid);

// The machine's entry for the client's own process, or null.
const json* self_process(const json& machine);

// A Windows path in the form paths are compared in: lower-cased, with "/"
// read as "\".
std::string path_key(std::string_view windows_path);

// A member of an object, or null when the object or the member is missing.
const json& member(const json& object, std::string_view name);

// The text of a member, or the fallback.
std::string text_member(const json& object, std::string_view name, std::string_view fallback = "");

// The fault set for a tool ("powershell", "reg", "cmd", "taskkill"), as an
// object with at least "mode"; null when there is none. A fault written as a
// plain text is its mode.
json tool_fault(const json& machine, std::string_view tool);

// The error a cmdlet gives on this machine instead of its objects (member
// "failing_cmdlets": cmdlet name to error text), or none while it works.
std::optional<std::string> cmdlet_failure(const json& machine, std::string_view cmdlet);

}  // namespace orlix::sim
