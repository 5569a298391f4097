// The system switches' scripts: the Bluetooth radio's query and switch,
// answered from and applied to the machine's "bluetooth", and the removal of
// the clipboard-history folder, applied to its "files".

#include "platform/sim/machine_model.h"
#include "script_table.h"

namespace orlix::simwin {
namespace {

using sim::json;

// The shared start of both radio scripts, joined to each constant by string-literal concatenation
// so that each constant holds one whole script text. It leaves the first Bluetooth radio in $bt,
// and the handlers below answer that from the machine's bluetooth.radio.
#define ORLIX_RADIO_PRELUDE                                                                                      \
    "\n"                                                                                                         \
    "Add-Type -AssemblyName System.Runtime.WindowsRuntime | Out-Null\n"                                          \
    "$asTaskGeneric = ([System.WindowsRuntimeSystemExtensions].GetMethods() |\n"                                 \
    "  Where-Object { $_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and "                            \
    "$_.GetParameters()[0].ParameterType.Name -eq 'IAsyncOperation`1' })[0]\n"                                   \
    "function Await($op, $resultType) {\n"                                                                       \
    "    $asTask = $asTaskGeneric.MakeGenericMethod($resultType)\n"                                              \
    "    $netTask = $asTask.Invoke($null, @($op))\n"                                                             \
    "    $netTask.Wait(-1) | Out-Null\n"                                                                         \
    "    $netTask.Result\n"                                                                                      \
    "}\n"                                                                                                        \
    "[Windows.Devices.Radios.Radio,Windows.Devices.Radios,ContentType=WindowsRuntime] | Out-Null\n"              \
    "[Windows.Devices.Radios.RadioAccessStatus,Windows.Devices.Radios,ContentType=WindowsRuntime] | Out-Null\n"  \
    "[Windows.Devices.Radios.RadioState,Windows.Devices.Radios,ContentType=WindowsRuntime] | Out-Null\n"         \
    "Await ([Windows.Devices.Radios.Radio]::RequestAccessAsync()) ([Windows.Devices.Radios.RadioAccessStatus]) " \
    "| Out-Null\n"                                                                                               \
    "$radios = Await ([Windows.Devices.Radios.Radio]::GetRadiosAsync()) "                                        \
    "([System.Collections.Generic.IReadOnlyList[Windows.Devices.Radios.Radio]])\n"                               \
    "$bt = $radios | Where-Object { $_.Kind -eq 'Bluetooth' } | Select-Object -First 1\n"

// Prints 'none' when there is no Bluetooth radio, else the radio's state name; radio_query answers
// it.
constexpr std::string_view kRadioQueryScript =
    ORLIX_RADIO_PRELUDE "if ($null -eq $bt) { 'none' } else { $bt.State.ToString() }\n";

// "{}" stands for the state asked for: On or Off.
constexpr std::string_view kRadioSwitchScript = ORLIX_RADIO_PRELUDE
    "if ($null -eq $bt) { Write-Output 'no-bt'; exit 0 }\n"
    "Await ($bt.SetStateAsync([Windows.Devices.Radios.RadioState]::{})) ([Windows.Devices.Radios.RadioAccessStatus]) "
    "| Out-Null\n";

#undef ORLIX_RADIO_PRELUDE

// "{}" stands for the folder as one single-quoted literal.
constexpr std::string_view kClipboardFolderRemovalScript =
    "Remove-Item -LiteralPath {} -Recurse -Force -ErrorAction SilentlyContinue";

// The reply when the machine cannot be read or updated: nothing on standard output, the reason
// after 'simwin: ' on standard error, and exit 1.
ToolReply unreadable_machine(const std::string& why) { return ToolReply{"", line("simwin: " + why), 1}; }

// The machine's bluetooth.radio text is printed as it stands, whatever it says; any radio value
// that is not a string gives 'none', like the script's null check.
ToolReply radio_query(ToolContext& context, const std::string&) {
    auto machine = context.machine.read();
    if (!machine) return unreadable_machine(machine.error());
    const json& radio = sim::member(sim::member(*machine, "bluetooth"), "radio");
    return ToolReply{line(radio.is_string() ? radio.get<std::string>() : "none"), "", 0};
}

// A radio that is disabled or in an unknown state, or whose switching the
// machine denies, stays as it is: the script discards the access status.
ToolReply radio_switch(ToolContext& context, const std::string& state) {
    // Only the two RadioState names are accepted; any other text fails with exit 1 before the
    // machine is touched.
    if (state != "On" && state != "Off") return ToolReply{"", line("simwin: no radio state " + state), 1};
    bool present = false;
    // present is set inside the update and read after it, so the reply is built only once the
    // update has finished.
    const auto status = context.machine.update([&](json& machine) {
        json& bluetooth = machine["bluetooth"];
        // No bluetooth object, or a radio that is not a string, means no radio: this is the
        // script's 'no-bt' branch.
        if (!bluetooth.is_object() || !bluetooth["radio"].is_string()) return;
        present = true;
        const std::string now = bluetooth["radio"].get<std::string>();
        // A radio in a state other than On or Off, or one marked switch_denied, keeps its state
        // but still counts as present, so its reply is the same empty one that a switched radio
        // gets.
        if (bluetooth.value("switch_denied", false) || (now != "On" && now != "Off")) return;
        bluetooth["radio"] = state;
    });
    if (!status) return unreadable_machine(status.error());
    // Empty output whether or not the radio switched; only a missing radio prints 'no-bt', and
    // that also exits 0, as the script's 'exit 0' does.
    return ToolReply{present ? "" : line("no-bt"), "", 0};
}

// Works like Remove-Item -Recurse: it drops every file entry at the folder or anywhere beneath it.
// The data must be exactly one single-quoted literal; any other data gets Remove-Item's
// positional-parameter error and exit 1.
ToolReply remove_clipboard_folder(ToolContext& context, const std::string& data) {
    const auto literals = read_single_quoted_list(data);
    if (!literals || literals->size() != 1) {
        return ToolReply{"", line("Remove-Item : A positional parameter cannot be found that accepts argument."), 1};
    }
    // The folder and each entry are compared by path key, so both sides go through the same
    // path_key folding.
    const std::string folder = sim::path_key(literals->front());
    const auto status = context.machine.update([&](json& machine) {
        json& files = machine["files"];
        if (!files.is_array()) return;
        json kept = json::array();
        for (const auto& entry : files) {
            const std::string key = sim::path_key(sim::text_member(entry, "path"));
            // An entry is inside when its key equals the folder's key or starts with that key plus
            // a backslash. The separator keeps a sibling such as ...\History2 from matching the
            // folder ...\History.
            const bool inside = key == folder || key.rfind(folder + "\\", 0) == 0;
            if (!inside) kept.push_back(entry);
        }
        // The array is rebuilt from the kept entries, which drops the matches in one pass without
        // erasing while iterating.
        files = kept;
    });
    if (!status) return unreadable_machine(status.error());
    // Prints nothing and exits 0 even when nothing matched, because -ErrorAction SilentlyContinue
    // hides a missing path.
    return ToolReply{};
}

}  // namespace

// Pairs each script text with its handler. The switch script's '{}' carries On or Off and the
// removal script's '{}' carries the folder literal; each handler receives that as its data.
void add_system_switch_scripts(std::vector<ScriptAnswer>& scripts) {
    scripts.push_back({kRadioQueryScript, radio_query});
    scripts.push_back({kRadioSwitchScript, radio_switch});
    scripts.push_back({kClipboardFolderRemovalScript, remove_clipboard_folder});
}

}  // namespace orlix::simwin
