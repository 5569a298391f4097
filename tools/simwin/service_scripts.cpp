// The service scan's scripts and close_service's Stop-Service, answered from
// the machine's services. A service's executable is read from its path name
// as the scan's script reads it; its signature is the service entry's own
// "signature", else the file's (a file entry, or a process running from it).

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
    "Get-CimInstance Win32_Service -Filter \"State='Running'\" -EA SilentlyContinue |\n"
    "  ForEach-Object {\n"
    "    $svcName = $_.Name.ToLower()\n"
    "    if ($whitelist -contains $svcName) { return }\n"
    "\n"
    "    $raw = ($_.PathName -replace '\"','').Trim()\n"
    "    if ($raw.Length -eq 0) { return }\n"
    "    $exe = if ($raw -match '^(.+?\\.exe)(?=\\s|$)') { $Matches[1].ToLower() } else { ($raw -split ' ')[0].ToLower() }\n"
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

constexpr std::string_view kStopServiceScript = "Stop-Service -Name {} -Force -ErrorAction SilentlyContinue";

ToolReply unreadable(const std::string& why) { return ToolReply{"", line("simwin: " + why), 1}; }
ToolReply not_a_known_script() { return unreadable("the script does not match its known text"); }

std::string without_characters(std::string text, std::string_view removed) {
    std::erase_if(text, [&](char c) { return removed.find(c) != std::string_view::npos; });
    return text;
}

// The executable as the scan's script takes it from a path name: quotes
// removed and trimmed, then up to the first ".exe" that ends a component,
// else up to the first blank, lower-cased; empty for an empty path name.
std::string executable_of(const std::string& path_name) {
    static const std::regex kExe(R"(^(.+?\.exe)(?=\s|$))", std::regex::icase);
    const std::string raw(text::trim(without_characters(path_name, "\"")));
    std::smatch match;
    if (std::regex_search(raw, match, kExe)) return text::to_lower(match[1].str());
    return text::to_lower(raw.substr(0, raw.find(' ')));
}

const json& services_of(const json& machine) { return sim::member(machine, "services"); }

ToolReply running_services(ToolContext& context, const std::string& data) {
    const auto allowed = read_single_quoted_list(data);
    if (!allowed) return not_a_known_script();
    auto machine = context.machine.read();
    if (!machine) return unreadable(machine.error());
    ToolReply reply;
    const json& services = services_of(*machine);
    if (!services.is_array()) return reply;
    for (const auto& service : services) {
        if (!text::equals_ignore_ascii_case(sim::text_member(service, "state"), "Running")) continue;
        const std::string name = text::to_lower(sim::text_member(service, "name"));
        const bool skipped = std::any_of(allowed->begin(), allowed->end(),
                                         [&](const std::string& entry) { return text::to_lower(entry) == name; });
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

// Stop-Service prints nothing under -ErrorAction SilentlyContinue; a service
// that is missing or refuses to stop shows only in the exit status.
ToolReply stop_service(ToolContext& context, const std::string& data) {
    const auto names = read_single_quoted_list(data);
    if (!names || names->size() != 1) return not_a_known_script();
    const std::string wanted = text::to_lower(names->front());
    bool stopped = false;
    const auto status = context.machine.update([&](json& machine) {
        json& services = machine["services"];
        if (!services.is_array()) return;
        for (auto& service : services) {
            if (text::to_lower(sim::text_member(service, "name")) != wanted) continue;
            if (sim::member(service, "protected") == true) return;
            service["state"] = "Stopped";
            stopped = true;
        }
    });
    if (!status) return unreadable(status.error());
    return ToolReply{"", "", stopped ? 0 : 1};
}

}  // namespace

void add_service_scripts(std::vector<ScriptAnswer>& scripts) {
    scripts.push_back({kServiceScript, running_services});
    scripts.push_back({kSignerScript, signers});
    scripts.push_back({kStopServiceScript, stop_service});
}

}  // namespace orlix::simwin
