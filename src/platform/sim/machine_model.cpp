/*
 * Helpers that every reader of the simulated machine uses to pick values out of its JSON without
 * throwing. member yields a shared null for anything missing, so lookups can be chained. The
 * others build on member to read pids, 32-bit numbers, texts, tool faults and cmdlet failures.
 */
#include "machine_model.h"

#include <charconv>

#include "text/text.h"

namespace orlix::sim {

// Negative numbers, values above 0xFFFFFFFF, floats and texts with trailing characters all give
// none. "0x1F" reads as 31, while "0x" alone stays in base 10 and fails.
std::optional<std::uint32_t> read_u32(const json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= 0xFFFFFFFFu) return static_cast<std::uint32_t>(number);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0 && number <= 0xFFFFFFFF) return static_cast<std::uint32_t>(number);
        return std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    std::string_view digits = value.get_ref<const std::string&>();
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

std::uint32_t process_pid(const json& process, std::uint32_t self_pid) {
    const json& pid = member(process, "pid");
    if (pid.is_string() && pid.get_ref<const std::string&>() == "self") return self_pid;
    // A pid that cannot be read, such as the number -5 or a missing member, becomes 0.
    return read_u32(pid).value_or(0);
}

const json* self_process(const json& machine) {
    const json& processes = member(machine, "processes");
    if (!processes.is_array()) return nullptr;
    for (const auto& process : processes) {
        const json& pid = member(process, "pid");
        if (pid.is_string() && pid.get_ref<const std::string&>() == "self") return &process;
    }
    return nullptr;
}

std::string path_key(std::string_view windows_path) {
    std::string key = text::to_lower(windows_path);
    for (char& c : key) {
        if (c == '/') c = '\\';
    }
    return key;
}

const json& member(const json& object, std::string_view name) {
    // One static null serves every miss, so the returned reference stays valid after the call and
    // calls can be nested, as in member(member(machine, "faults"), tool).
    static const json missing;
    if (!object.is_object()) return missing;
    const auto found = object.find(name);
    return found == object.end() ? missing : *found;
}

std::string text_member(const json& object, std::string_view name, std::string_view fallback) {
    const json& value = member(object, name);
    return value.is_string() ? value.get<std::string>() : std::string(fallback);
}

json tool_fault(const json& machine, std::string_view tool) {
    const json& fault = member(member(machine, "faults"), tool);
    // A plain text "missing" becomes {"mode": "missing"}. An object without a text mode, or any
    // other value, counts as no fault and yields JSON null.
    if (fault.is_string()) return json{{"mode", fault}};
    if (fault.is_object() && member(fault, "mode").is_string()) return fault;
    return nullptr;
}

std::optional<std::string> cmdlet_failure(const json& machine, std::string_view cmdlet) {
    const json& failure = member(member(machine, "failing_cmdlets"), cmdlet);
    if (failure.is_null()) return std::nullopt;
    // A failure set to anything but text, such as true, still fails with a generic message; only
    // null or a missing entry means the cmdlet works.
    return failure.is_string() ? failure.get<std::string>() : std::string("Generic failure");
}

}  // namespace orlix::sim
