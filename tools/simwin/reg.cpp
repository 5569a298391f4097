// reg.exe: query, add and delete of single values, in reg.exe's own wording.

#include <cstdio>

#include "platform/sim/machine_model.h"
#include "text/text.h"
#include "tool_reply.h"

namespace orlix::simwin {
namespace {

using sim::json;

// Also used when the machine cannot be read during a query.
const std::string kNotFound = "ERROR: The system was unable to find the specified registry key or value.";
const std::string kDone = "The operation completed successfully.";

// HKCU\X and HKEY_CURRENT_USER\X name the same key.
std::string canonical_key(const std::string& key) {
    // The root is upper-cased and the rest is kept as given, so "hkey_local_machine\Software\X"
    // becomes "HKLM\Software\X". Other roots pass through upper-cased.
    const auto slash = key.find('\\');
    std::string root = text::to_upper(key.substr(0, slash));
    const std::string rest = slash == std::string::npos ? "" : key.substr(slash);
    if (root == "HKEY_CURRENT_USER") root = "HKCU";
    if (root == "HKEY_LOCAL_MACHINE") root = "HKLM";
    return root + rest;
}

// The reverse of canonical_key, used for display: "HKCU\Environment" prints as
// "HKEY_CURRENT_USER\Environment".
std::string long_root(const std::string& canonical) {
    if (canonical.rfind("HKCU", 0) == 0) return "HKEY_CURRENT_USER" + canonical.substr(4);
    if (canonical.rfind("HKLM", 0) == 0) return "HKEY_LOCAL_MACHINE" + canonical.substr(4);
    return canonical;
}

// The machine's name of the key, matched without case.
std::string stored_key(const json& registry, const std::string& key) {
    // Returning the stored spelling lets add write into an existing key rather than create a
    // second one that differs only in case. With no match the canonical form is used.
    const std::string wanted = text::to_lower(canonical_key(key));
    if (registry.is_object()) {
        for (const auto& [name, values] : registry.items()) {
            if (text::to_lower(canonical_key(name)) == wanted) return name;
        }
    }
    return canonical_key(key);
}

struct Options {
    std::string key;
    std::string value_name;
    std::string type = "REG_SZ";
    std::string data;
    bool has_value_name = false;
};

// arguments[0] is the operation and arguments[1] the key. Flags ignore case and /f is accepted and
// ignored. An unknown flag, or /v, /t or /d as the last argument, fails. For example, "add HKCU\X
// /v N /t reg_dword /d 5" yields N, REG_DWORD and "5".
bool read_options(const std::vector<std::string>& arguments, Options& options) {
    if (arguments.size() < 2) return false;
    options.key = arguments[1];
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string flag = text::to_lower(arguments[i]);
        const bool has_next = i + 1 < arguments.size();
        if (flag == "/v" && has_next) {
            options.value_name = arguments[++i];
            options.has_value_name = true;
        } else if (flag == "/t" && has_next) {
            options.type = text::to_upper(arguments[++i]);
        } else if (flag == "/d" && has_next) {
            options.data = arguments[++i];
        } else if (flag != "/f") {
            return false;
        }
    }
    return true;
}

ToolReply invalid_syntax() {
    return ToolReply{"", line("ERROR: Invalid syntax.") + line("Type \"REG /?\" for usage."), 1};
}

std::string shown_data(const json& value) {
    const std::string type = sim::text_member(value, "type", "REG_SZ");
    const json& data = sim::member(value, "data");
    if (type == "REG_DWORD") {
        char buffer[16];
        // DWORDs show as lowercase hex, so 255 prints "0xff". Data that read_u32 cannot read shows
        // as "0x0".
        std::snprintf(buffer, sizeof buffer, "0x%x", sim::read_u32(data).value_or(0));
        return buffer;
    }
    return data.is_string() ? data.get<std::string>() : data.dump();
}

// Key names match without case, but value names must match exactly. The reply is a blank line, the
// long key name, the indented "name type data" line and a blank line.
ToolReply query(ToolContext& context, const Options& options) {
    auto machine = context.machine.read();
    if (!machine) return ToolReply{"", line(kNotFound), 1};
    const json& registry = sim::member(*machine, "registry");
    const std::string key = stored_key(registry, options.key);
    const json& values = sim::member(registry, key);
    const json& value = sim::member(values, options.value_name);
    if (!value.is_object()) return ToolReply{"", line(kNotFound), 1};
    const std::string type = sim::text_member(value, "type", "REG_SZ");
    return ToolReply{line("") + line(long_root(canonical_key(key))) +
                         line("    " + options.value_name + "    " + type + "    " + shown_data(value)) + line(""),
                     "", 0};
}

ToolReply add(ToolContext& context, const Options& options) {
    json stored;
    stored["type"] = options.type;
    // The DWORD text is checked before the machine is touched, so a rejected number writes
    // nothing.
    if (options.type == "REG_DWORD") {
        const auto number = sim::read_u32(json(options.data));
        if (!number) return ToolReply{"", line("ERROR: Invalid syntax.") + line("Type \"REG ADD /?\" for usage."), 1};
        stored["data"] = *number;
    } else {
        stored["data"] = options.data;
    }
    // An existing value of that name is overwritten whatever its type. Any failed update is
    // reported as access denied.
    const auto status = context.machine.update([&](json& machine) {
        json& registry = machine["registry"];
        if (!registry.is_object()) registry = json::object();
        registry[stored_key(registry, options.key)][options.value_name] = stored;
    });
    if (!status) return ToolReply{"", line("ERROR: Access is denied."), 1};
    return ToolReply{line(kDone) + line(""), "", 0};
}

ToolReply remove(ToolContext& context, const Options& options) {
    bool found = false;
    const auto status = context.machine.update([&](json& machine) {
        json& registry = machine["registry"];
        if (!registry.is_object()) return;
        const std::string key = stored_key(registry, options.key);
        if (!registry.contains(key)) return;
        // found is set only when the value existed and was erased. The contains check above keeps
        // a missing key from being created.
        found = registry[key].erase(options.value_name) > 0;
    });
    if (!status) return ToolReply{"", line("ERROR: Access is denied."), 1};
    if (!found) return ToolReply{"", line(kNotFound), 1};
    return ToolReply{line(kDone) + line(""), "", 0};
}

}  // namespace

ToolReply run_reg(ToolContext& context, const std::vector<std::string>& arguments) {
    Options options;
    // Every operation needs /v, so there is no form for a whole key or a default value. The
    // operation name ignores case.
    if (!read_options(arguments, options) || !options.has_value_name) return invalid_syntax();
    const std::string operation = text::to_lower(arguments[0]);
    if (operation == "query") return query(context, options);
    if (operation == "add") return add(context, options);
    if (operation == "delete") return remove(context, options);
    return invalid_syntax();
}

}  // namespace orlix::simwin
