// The service scan's scripts and close_service's Stop-Service, answered from
// the machine's services. A service's executable is read from its path name
// as the scan's script reads it; its signature is the service entry's own
// "signature", else the file's (a file entry, or a process running from it).

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>
#include <regex>

#include "platform/sim/machine_model.h"
#include "script_table.h"
#include "text/text.h"

namespace orlix::simwin {
namespace {

using sim::json;

constexpr std::string_view kServiceScript =
    "\n"
    "$whitelist = @({})\n"
    "\n"
    "Get-CimInstance Win32_Service -Filter \"State='Running'\" -ErrorAction Stop |\n"
    "  ForEach-Object {\n"
    "    $svcName = $_.Name.ToLowerInvariant()\n"
    "    if ($whitelist -contains $svcName) { return }\n"
    "\n"
    "    $raw = \"$($_.PathName)\".Trim()\n"
    "    $exe = if ($raw -match '^\"([^\"]*)') { $Matches[1] } elseif ($raw -match '^(.+?\\.exe)(?=\\s|$)') { $Matches[1] } else { ($raw -split ' ')[0] }\n"
    "    $exe = $exe.Trim().ToLowerInvariant()\n"
    "    if ($exe.Length -eq 0) { return }\n"
    "    $fields = @($svcName, \"$($_.DisplayName)\", $exe) | ForEach-Object { $_ -replace '[|\\r\\n]', '' }\n"
    "\n"
    "    $fields -join '|'\n"
    "  }\n";

constexpr std::string_view kSignerScript =
    "@({}) | ForEach-Object {\n"
    "  $p = $_\n"
    "  $valid = $false\n"
    "  $org = ''\n"
    "  $sig = Get-AuthenticodeSignature -LiteralPath $p -ErrorAction SilentlyContinue\n"
    "  if ($sig -and $sig.Status -eq 'Valid' -and $sig.SignerCertificate) {\n"
    "    $valid = $true\n"
    "    $subject = $sig.SignerCertificate.Subject\n"
    "    if ($subject -match 'O=(?:\"([^\"]+)\"|([^,]+))') {\n"
    "      $org = if ($Matches[1]) { $Matches[1] } else { $Matches[2].Trim() }\n"
    "    }\n"
    "  }\n"
    "  $org = $org -replace '[\\t\\r\\n]', ''\n"
    "  \"$p`t$valid`t$org\"\n"
    "}";

constexpr std::string_view kStopServiceScript =
    "$name = {}\n"
    "Stop-Service -Name $name -Force -ErrorAction SilentlyContinue -ErrorVariable stopErrors\n"
    "if ($stopErrors) { \"failed`t\" + ($stopErrors[0].Exception.Message -replace '\\s+', ' ') }\n"
    "elseif (Get-Service -Name $name -ErrorAction SilentlyContinue | Where-Object { $_.Status -ne 'Stopped' }) "
    "{ 'running' }\n"
    "else { 'stopped' }";

ToolReply unreadable(const std::string& why) { return ToolReply{"", line("simwin: " + why), 1}; }
ToolReply not_a_known_script() { return unreadable("the script does not match its known text"); }

std::string without_characters(std::string text, std::string_view removed) {
    std::erase_if(text, [&](char c) { return removed.find(c) != std::string_view::npos; });
    return text;
}

// What .NET's ToLowerInvariant does: each code point's simple lower case,
// except that the dotted capital I (U+0130) is left as it is.
std::string lower_invariant(std::string_view utf8) {
    std::string lowered;
    const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT_OR_FFFD(data, at, length, c);
        if (c != 0x130) c = u_tolower(c);
        char bytes[U8_MAX_LENGTH];
        std::int32_t size = 0;
        U8_APPEND_UNSAFE(bytes, size, c);
        lowered.append(bytes, static_cast<std::size_t>(size));
    }
    return lowered;
}

// Whether the text starts with white space, as .NET's "\s" reads it.
bool starts_with_white_space(std::string_view text) {
    if (text.empty()) return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t at = 0;
    UChar32 c;
    U8_NEXT_OR_FFFD(data, at, static_cast<std::int32_t>(text.size()), c);
    return text::trim(text.substr(0, static_cast<std::size_t>(at))).empty();
}

// The script's '^(.+?\.exe)(?=\s|$)': the shortest start, at least one
// character and no line feed before ".exe" (any letter case), that ends the
// text or is followed by white space.
std::optional<std::string_view> up_to_exe_before_blank(std::string_view raw) {
    for (std::size_t at = 1; at + 4 <= raw.size(); ++at) {
        if (raw[at - 1] == '\n') return std::nullopt;
        if (!text::equals_ignore_ascii_case(raw.substr(at, 4), ".exe")) continue;
        const std::string_view rest = raw.substr(at + 4);
        if (rest.empty() || starts_with_white_space(rest)) return raw.substr(0, at + 4);
    }
    return std::nullopt;
}

// The executable as the scan's script takes it from a path name, trimmed:
// a quoted path up to its closing quote (or the end); else up to the first
// ".exe" that ends a component; else up to the first blank. Trimmed again
// and lower-cased; empty for an empty path name.
std::string executable_of(const std::string& path_name) {
    const std::string_view raw = text::trim(path_name);
    std::string_view exe;
    if (raw.starts_with('"')) {
        exe = raw.substr(1);
        exe = exe.substr(0, exe.find('"'));
    } else if (const auto up_to_exe = up_to_exe_before_blank(raw)) {
        exe = *up_to_exe;
    } else {
        exe = raw.substr(0, raw.find(' '));
    }
    return lower_invariant(text::trim(exe));
}

const json& services_of(const json& machine) { return sim::member(machine, "services"); }

ToolReply running_services(ToolContext& context, const std::string& data) {
    const auto allowed = read_single_quoted_list(data);
    if (!allowed) return not_a_known_script();
    auto machine = context.machine.read();
    if (!machine) return unreadable(machine.error());
    if (auto stopped = stopped_by_failing_cmdlet(*machine, "Get-CimInstance")) return *stopped;
    ToolReply reply;
    const json& services = services_of(*machine);
    if (!services.is_array()) return reply;
    for (const auto& service : services) {
        if (!text::equals_ignore_ascii_case(sim::text_member(service, "state"), "Running")) continue;
        const std::string name = lower_invariant(sim::text_member(service, "name"));
        const bool skipped = std::any_of(allowed->begin(), allowed->end(),
                                         [&](const std::string& entry) { return lower_invariant(entry) == name; });
        if (skipped) continue;
        const std::string exe = executable_of(sim::text_member(service, "path_name"));
        if (exe.empty()) continue;
        const auto field = [](const std::string& value) { return without_characters(value, "|\r\n"); };
        reply.standard_output +=
            line(field(name) + "|" + field(sim::text_member(service, "display_name")) + "|" + field(exe));
    }
    return reply;
}

// The signature of the file at `path`: a service's own, when the path is
// that service's executable, else the file's.
const json& signature_of(const json& machine, const std::string& path) {
    const json& services = services_of(machine);
    if (services.is_array()) {
        for (const auto& service : services) {
            const json& signature = sim::member(service, "signature");
            if (signature.is_null()) continue;
            if (sim::path_key(executable_of(sim::text_member(service, "path_name"))) == sim::path_key(path))
                return signature;
        }
    }
    return file_fact(machine, path, "signature");
}

// The O= value of a subject as the script's match finds it (case ignored,
// the first occurrence): a quoted value without its quotes, else the text up
// to the next comma, trimmed.
std::string organisation_of(const std::string& subject) {
    static const std::regex kOrganisation(R"re(O=(?:"([^"]+)"|([^,]+)))re", std::regex::icase);
    std::smatch match;
    if (!std::regex_search(subject, match, kOrganisation)) return "";
    if (match[1].matched) return match[1].str();
    return std::string(text::trim(match[2].str()));
}

ToolReply signers(ToolContext& context, const std::string& data) {
    const auto paths = read_single_quoted_list(data);
    if (!paths) return not_a_known_script();
    auto machine = context.machine.read();
    if (!machine) return unreadable(machine.error());
    ToolReply reply;
    for (const auto& path : *paths) {
        const json& signature = signature_of(*machine, path);
        const bool valid = sim::text_member(signature, "status") == "Valid";
        const std::string organisation = valid ? organisation_of(sim::text_member(signature, "subject")) : "";
        reply.standard_output +=
            line(path + "\t" + (valid ? "True" : "False") + "\t" + without_characters(organisation, "\t\r\n"));
    }
    return reply;
}

// Stop-Service's error for a service that is missing or refuses to stop,
// as the script prints it; a service marked "restarts" is running again at
// once (its recovery starts it), which only the script's second look sees.
ToolReply stop_service(ToolContext& context, const std::string& data) {
    const auto names = read_single_quoted_list(data);
    if (!names || names->size() != 1) return not_a_known_script();
    const std::string wanted = text::to_lower(names->front());
    std::string answer = "failed\tCannot find any service with service name '" + names->front() + "'.";
    const auto status = context.machine.update([&](json& machine) {
        json& services = machine["services"];
        if (!services.is_array()) return;
        for (auto& service : services) {
            const std::string name = sim::text_member(service, "name");
            if (text::to_lower(name) != wanted) continue;
            if (sim::member(service, "protected") == true) {
                answer = "failed\tService '" + sim::text_member(service, "display_name") + " (" + name +
                         ")' cannot be stopped due to the following error: Cannot open " + name +
                         " service on computer '.'.";
                return;
            }
            const bool restarts = sim::member(service, "restarts") == true;
            service["state"] = restarts ? "Running" : "Stopped";
            answer = restarts ? "running" : "stopped";
        }
    });
    if (!status) return unreadable(status.error());
    return ToolReply{line(answer), "", 0};
}

}  // namespace

void add_service_scripts(std::vector<ScriptAnswer>& scripts) {
    scripts.push_back({kServiceScript, running_services});
    scripts.push_back({kSignerScript, signers});
    scripts.push_back({kStopServiceScript, stop_service});
}

}  // namespace orlix::simwin
