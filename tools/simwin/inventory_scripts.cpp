// The running-application scan's scripts: the windowed processes, the
// signature batch and the version-name batch, answered from the machine's
// processes and files. Version names and signatures are facts of a file: a
// file entry's own members first, else those of a process running from it.

#include <algorithm>
#include <array>
#include <optional>

#include "platform/sim/machine_model.h"
#include "script_table.h"
#include "text/text.h"

namespace orlix::simwin {
namespace {

using sim::json;

// The exact text the client sends for the windowed-process scan; windowed_processes answers it
// with one line per process: id, process name, display name and path, joined by "|".
constexpr std::string_view kWindowedProcessScript =
    "Get-Process -ErrorAction Stop | Where-Object { $_.MainWindowHandle -ne 0 -and $_.MainWindowTitle -ne '' } | ForEach-Object {\n"
    "  $display = $_.ProcessName\n"
    "  $p = ''\n"
    "  try {\n"
    "    $p = if ($_.Path) { $_.Path } else { '' }\n"
    "    if ($p) {\n"
    "      $ver = [System.Diagnostics.FileVersionInfo]::GetVersionInfo($p)\n"
    "      if ($ver.FileDescription -and $ver.FileDescription.Trim()) {\n"
    "        $display = $ver.FileDescription.Trim()\n"
    "      }\n"
    "    }\n"
    "  } catch {}\n"
    "  $display = $display -replace '[|\\r\\n]', ''\n"
    "  \"$($_.Id)|$($_.ProcessName)|$display|$p\"\n"
    "}";

// Its "{}" takes the quoted path list that signature_batch reads; each output line is the path, a
// tab and True only when the signature is valid, its chain ends at a pinned root and its subject
// names the publisher.
constexpr std::string_view kSignatureBatchScript =
    "$msRoots = @(\n"
    "  'CDD4EEAE6000AC7F40C3802C171E30148030C072', # Microsoft Root Certificate Authority\n"
    "  'A43489159A520F0D93D032CCAF37E7FE20A8B419', # Microsoft Root Authority\n"
    "  '3B1EFD3A66EA28B16697394703A72CA340A05BD5', # Microsoft Root Certificate Authority 2010\n"
    "  '8F43288AD272F3103B6FB1428485EA3014C0BCFE', # Microsoft Root Certificate Authority 2011\n"
    "  '1085B6B2B70AA20CD7F9A9E6B90FD4AD4E1B7D9D', # Microsoft ECC Root Certificate Authority 2017\n"
    "  '06F1AA330B927B753A40E68CDF22E34BCBEF3352'  # Microsoft ECC Root Certificate Authority 2015\n"
    ")\n"
    "@({}) | ForEach-Object {\n"
    "  $sig = Get-AuthenticodeSignature -LiteralPath $_ -ErrorAction SilentlyContinue\n"
    "  $trusted = $false\n"
    "  if ($sig.Status -eq 'Valid') {\n"
    "    $chain = New-Object System.Security.Cryptography.X509Certificates.X509Chain\n"
    "    $chain.ChainPolicy.RevocationMode = 'NoCheck'\n"
    "    try {\n"
    "      [void]$chain.Build($sig.SignerCertificate)\n"
    "      $root = $chain.ChainElements[$chain.ChainElements.Count - 1].Certificate\n"
    "      $trustedRoot = $msRoots -contains $root.Thumbprint.ToUpper()\n"
    "      $subject = $sig.SignerCertificate.Subject\n"
    "      $msPublisher = ($subject -match 'O=Microsoft Corporation') -or ($subject -match 'CN=Microsoft Windows')\n"
    "      $trusted = $trustedRoot -and $msPublisher\n"
    "    } catch {}\n"
    "    $chain.Dispose()\n"
    "  }\n"
    "  \"$_`t$trusted\"\n"
    "}";

// Each output line is the path, the original filename and the internal name, separated by tabs;
// both names are empty when Get-Item fails.
constexpr std::string_view kVersionNameBatchScript =
    "@({}) | ForEach-Object {\n"
    "  $o = ''; $i = ''\n"
    "  try {\n"
    "    $vi = (Get-Item -LiteralPath $_ -ErrorAction Stop).VersionInfo\n"
    "    if ($vi) { $o = \"$($vi.OriginalFilename)\"; $i = \"$($vi.InternalName)\" }\n"
    "  } catch {}\n"
    "  $o = $o -replace '[\\t\\r\\n]', ''; $i = $i -replace '[\\t\\r\\n]', ''\n"
    "  \"$_`t$o`t$i\"\n"
    "}";

// The roots the signature script pins, as its $msRoots holds them.
constexpr std::array<std::string_view, 6> kMicrosoftRoots = {
    "CDD4EEAE6000AC7F40C3802C171E30148030C072", "A43489159A520F0D93D032CCAF37E7FE20A8B419",
    "3B1EFD3A66EA28B16697394703A72CA340A05BD5", "8F43288AD272F3103B6FB1428485EA3014C0BCFE",
    "1085B6B2B70AA20CD7F9A9E6B90FD4AD4E1B7D9D", "06F1AA330B927B753A40E68CDF22E34BCBEF3352",
};

// The characters that open, close or (doubled) escape a single-quoted
// PowerShell string: U+0027 and U+2018 to U+201B.
std::size_t quote_length_at(std::string_view text, std::size_t at) {
    // Any of these closes a literal opened by any other, and any two in a row count as a doubled
    // quote, so mixed pairs are accepted too.
    for (const std::string_view quote : {"'", "\u2018", "\u2019", "\u201A", "\u201B"}) {
        if (text.substr(at, quote.size()) == quote) return quote.size();
    }
    return 0;
}

// The strings of a list of single-quoted literals joined by ","; none when
// PowerShell would not parse it as such.
std::optional<std::vector<std::string>> read_path_list(std::string_view list) {
    // Worked example: 'a''b','c' gives ["a'b", "c"]; an empty list gives no paths, and a space
    // between items gives none at all. Bytes outside the quotes are copied one by one, so UTF-8
    // text passes through unchanged.
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t quote = quote_length_at(list, at);
        if (!quote) return std::nullopt;
        at += quote;
        std::string path;
        while (true) {
            // The input ran out inside a literal: there is no closing quote.
            if (at >= list.size()) return std::nullopt;
            quote = quote_length_at(list, at);
            if (!quote) {
                path.push_back(list[at++]);
                continue;
            }
            const std::size_t next = quote_length_at(list, at + quote);
            // A single quote ends the literal; the outer loop then steps over it.
            if (!next) break;
            path.append(list.substr(at + quote, next));  // a doubled quote stands for its second half
            at += quote + next;
        }
        at += quote;
        paths.push_back(std::move(path));
        // Items must be separated by a bare comma, with nothing else between them.
        if (at < list.size() && list[at++] != ',') return std::nullopt;
    }
    return paths;
}

// Exit status 1 with a message on standard error, for data that does not fit the script's
// template.
ToolReply not_a_known_script() { return ToolReply{"", line("simwin: the script does not match its known text"), 1}; }

}  // namespace

// Both sides are compared by sim::path_key, so paths match the way the machine model keys them. An
// entry whose member is null is passed over, so a later entry with the same path, such as a
// process after a file, can still supply the fact.
const json& file_fact(const json& machine, const std::string& path, std::string_view name) {
    const std::string key = sim::path_key(path);
    for (const char* list : {"files", "processes"}) {
        const json& entries = sim::member(machine, list);
        if (!entries.is_array()) continue;
        for (const auto& entry : entries) {
            if (sim::path_key(sim::text_member(entry, "path")) != key) continue;
            const json& fact = sim::member(entry, name);
            if (!fact.is_null()) return fact;
        }
    }
    // No entry has the fact: the answer is the member looked up on an empty value.
    return sim::member(json(), "");
}

namespace {

// Whether Get-Item finds the path: a readable file entry, or a process's executable.
bool item_exists(const json& machine, const std::string& path) {
    const std::string key = sim::path_key(path);
    for (const char* list : {"files", "processes"}) {
        const json& entries = sim::member(machine, list);
        if (!entries.is_array()) continue;
        for (const auto& entry : entries) {
            // The first entry with the path decides, files before processes; a file entry marked
            // "denied" counts as missing even if a process runs from that path.
            if (sim::path_key(sim::text_member(entry, "path")) == key) return sim::member(entry, "denied") != true;
        }
    }
    return false;
}

// Facts that are not strings, null among them, read as empty text.
std::string fact_text(const json& fact) { return fact.is_string() ? fact.get<std::string>() : std::string(); }

std::string without_characters(std::string text, std::string_view removed) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return removed.find(c) != std::string_view::npos; }),
               text.end());
    return text;
}

// Like PowerShell's ProcessName: a trailing ".exe" in any case is cut off and the rest keeps its
// case, so "Notes.EXE" gives "Notes".
std::string process_name_of(const std::string& image_name) {
    const std::string lowered = text::to_lower(image_name);
    if (lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, ".exe") == 0)
        return image_name.substr(0, image_name.size() - 4);
    return image_name;
}

ToolReply windowed_processes(ToolContext& context, const std::string& data) {
    // The template's one "{}" is the empty catch block, which holds no data.
    if (data != "{}") return not_a_known_script();
    auto machine = context.machine.read();
    // A machine that cannot be read is reported on standard error with status 1.
    if (!machine) return ToolReply{"", line(machine.error()), 1};
    // Mirrors -ErrorAction Stop: when the machine makes Get-Process fail, its reply is returned
    // and nothing is listed.
    if (auto stopped = stopped_by_failing_cmdlet(*machine, "Get-Process")) return *stopped;
    ToolReply reply;
    const json& processes = sim::member(*machine, "processes");
    if (!processes.is_array()) return reply;
    for (const auto& process : processes) {
        // The script keeps only processes with a non-empty main window title.
        if (sim::text_member(process, "main_window_title").empty()) continue;
        const std::string name = process_name_of(sim::text_member(process, "name"));
        // Windows PowerShell reads no path of an elevated process for a caller that is not.
        const std::string path = sim::member(process, "elevated") == true ? "" : sim::text_member(process, "path");
        std::string display = name;
        // As in the script, the file description is looked up only when a path is known; the
        // process's own member comes before the facts of the file.
        if (!path.empty()) {
            const json& own = sim::member(process, "file_description");
            const std::string description(text::trim(fact_text(own.is_null() ? file_fact(*machine, path, "file_description") : own)));
            if (!description.empty()) display = description;
        }
        // The same characters the script's -replace removes, so the "|" fields always stay four.
        display = without_characters(std::move(display), "|\r\n");
        const auto pid = sim::process_pid(process, context.client_pid);
        // Example: pid 1234, "Notes.exe", description " Notes editor " gives "1234|Notes|Notes
        // editor|" followed by the path.
        reply.standard_output += line(std::to_string(pid) + "|" + name + "|" + display + "|" + path);
    }
    return reply;
}

// The same test as the script: status Valid, the chain's root among the pinned thumbprints
// (compared in upper case) and a subject that names the publisher, ignoring case as -match does.
bool genuine_microsoft(const json& signature) {
    if (sim::text_member(signature, "status") != "Valid") return false;
    const std::string root = text::to_upper(sim::text_member(signature, "root_thumbprint"));
    const bool trusted_root = std::find(kMicrosoftRoots.begin(), kMicrosoftRoots.end(), root) != kMicrosoftRoots.end();
    const std::string subject = sim::text_member(signature, "subject");
    return trusted_root && (text::contains_ignore_ascii_case(subject, "O=Microsoft Corporation") ||
                            text::contains_ignore_ascii_case(subject, "CN=Microsoft Windows"));
}

// One output line per path of the script's list, as `line_for` writes it.
template <class LineFor>
ToolReply per_path(ToolContext& context, const std::string& data, LineFor line_for) {
    // A list that fails to parse is refused before the machine is read.
    const auto paths = read_path_list(data);
    if (!paths) return not_a_known_script();
    auto machine = context.machine.read();
    if (!machine) return ToolReply{"", line(machine.error()), 1};
    ToolReply reply;
    // Paths are answered in the order listed, duplicates included, each echoed before a tab as the
    // script writes "$_`t...".
    for (const auto& path : *paths) reply.standard_output += line(path + "\t" + line_for(*machine, path));
    return reply;
}

ToolReply signature_batch(ToolContext& context, const std::string& data) {
    return per_path(context, data, [](const json& machine, const std::string& path) -> std::string {
        // PowerShell writes the boolean as "True" or "False" inside the string.
        return genuine_microsoft(file_fact(machine, path, "signature")) ? "True" : "False";
    });
}

ToolReply version_name_batch(ToolContext& context, const std::string& data) {
    return per_path(context, data, [](const json& machine, const std::string& path) {
        // Get-Item failing leaves both names empty, so the line becomes the path followed by two
        // tabs.
        if (!item_exists(machine, path)) return std::string("\t");
        // Tabs and line ends are removed, as the script's -replace does, so each line keeps
        // exactly three fields.
        return without_characters(fact_text(file_fact(machine, path, "original_filename")), "\t\r\n") + "\t" +
               without_characters(fact_text(file_fact(machine, path, "internal_name")), "\t\r\n");
    });
}

}  // namespace

// Makes the list reader available outside this file under a name of its own.
std::optional<std::vector<std::string>> read_single_quoted_list(std::string_view list) {
    return read_path_list(list);
}

// Pairs each known script text with the handler that answers it.
void add_inventory_scripts(std::vector<ScriptAnswer>& scripts) {
    scripts.push_back({kWindowedProcessScript, windowed_processes});
    scripts.push_back({kSignatureBatchScript, signature_batch});
    scripts.push_back({kVersionNameBatchScript, version_name_batch});
}

}  // namespace orlix::simwin
