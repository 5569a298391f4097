/*
 * Builds the one table of client script builders that the PowerShell check walks, and the marker
 * text that baselines use. Each entry holds the source constants and builders it covers, the
 * "checked" text that the table test prints, a generator of parse cases and, when there is one, a
 * generator of run cases from run_tables.h. The as_written, one_text and text_list helpers return
 * deferred generators. one_text and text_list feed every hostile text into the client's builder,
 * and they pair each script with a baseline built from outside_marker strings. script_builders
 * builds the table on its first call and returns the same vector after that.
 */
#include "script_catalogue.h"

#include "checks/peripheral_probes.h"
#include "checks/peripheral_scripts.h"
#include "checks/session_probe_tables.h"
#include "checks/system_switches_scripts.h"
#include "checks/vm_scripts.h"
#include "hostile_texts.h"
#include "inventory/close_service.h"
#include "inventory/powershell_quoting.h"
#include "inventory/running_app_scripts.h"
#include "inventory/service_scripts.h"
#include "run_tables.h"
#include "text/text.h"

namespace orlix::testing {
namespace {

using Texts = std::vector<std::string>;

// A script that takes no outside text.
std::function<std::vector<ScriptCase>()> as_written(std::string script) {
    // The script is its own baseline because no outside text enters it, and the outside list is
    // empty, so there is no value that PowerShell must read back.
    return [script] { return std::vector<ScriptCase>{{"as written", script, script, {}}}; };
}

// A builder of one outside text; `read_back` is the value PowerShell must read.
std::function<std::vector<ScriptCase>()> one_text(std::function<std::string(const std::string&)> build,
                                                  std::function<std::string(const std::string&)> read_back) {
    // The generator copies both functions, so it still works after one_text returns. Each hostile
    // text gives one case, and the baseline is the same builder given marker 0, so the two texts
    // differ only where the outside text stands.
    return [build, read_back] {
        std::vector<ScriptCase> cases;
        for (const auto& hostile : hostile_texts()) {
            // read_back turns the hostile text into the string value that PowerShell must find in
            // place of the marker: unchanged for paths and folders, lowered for service names.
            cases.push_back({hostile.label, build(hostile.text), build(outside_marker(0)), {read_back(hostile.text)}});
        }
        return cases;
    };
}

// A builder of a list of outside texts: each hostile text alone, all of them
// in one list, and an empty list.
std::function<std::vector<ScriptCase>()> text_list(std::function<std::string(const Texts&)> build,
                                                   std::function<std::string(const std::string&)> read_back) {
    // List cases come in three kinds. Each hostile text gets a one-element list of its own. All
    // texts then go into one list, where text number i is replaced by outside_marker(i) in the
    // baseline. Last comes an empty list.
    return [build, read_back] {
        std::vector<ScriptCase> cases;
        Texts all, all_markers, all_read;
        for (const auto& hostile : hostile_texts()) {
            cases.push_back(
                {hostile.label, build({hostile.text}), build({outside_marker(0)}), {read_back(hostile.text)}});
            // The marker is taken before the text is pushed, so it is numbered by its position in
            // `all`. With three hostile texts the markers are orlix-outside-0, -1 and -2.
            all_markers.push_back(outside_marker(all.size()));
            all.push_back(hostile.text);
            all_read.push_back(read_back(hostile.text));
        }
        cases.push_back({"every hostile text in one list", build(all), build(all_markers), all_read});
        // An empty list has nothing to read back, so its script and baseline are the same text and
        // `outside` is empty.
        cases.push_back({"an empty list", build({}), build({}), {}});
        return cases;
    };
}

// Read-back for paths and folders: PowerShell must read the text exactly as it was given.
std::string unchanged(const std::string& text) { return text; }
// Read-back for service names: PowerShell must read the text as text::to_lower returns it.
std::string lowered(const std::string& text) { return text::to_lower(text); }

// Each entry lists, in order, the name, the covered source names, the checked column, the case
// generator and the run generator. A nullptr run generator marks a script that is only parsed,
// such as the controls that stop services or remove folders.
std::vector<ScriptBuilder> all_builders() {
    using namespace orlix::checks;
    // These two prefixes are joined with cmdlet names to make the checked column.
    // run_with_stand_ins opens the text of fixed scripts, and and_run follows a note on the
    // hostile inputs.
    const std::string run_with_stand_ins = "parsed; run on PowerShell with stand-ins for ";
    const std::string and_run = "run on PowerShell with stand-ins for ";
    return {
        {"tooling probe", {"kToolingProbeScript"}, "parsed; run as it is", as_written(std::string(kToolingProbeScript)),
         tooling_probe_runs},
        {"chassis types", {"kChassisTypesScript"}, run_with_stand_ins + "Get-CimInstance",
         as_written(std::string(kChassisTypesScript)), chassis_runs},
        {"USB scan, desktop", {"usb_scan_script", "kUsbDeviceScanScript"},
         run_with_stand_ins + "Get-PnpDevice", as_written(usb_scan_script(false)),
         [] { return usb_scan_runs(false); }},
        {"USB scan, laptop (keyboards first)", {"usb_scan_script", "kKeyboardScanScript", "kUsbDeviceScanScript"},
         run_with_stand_ins + "Get-PnpDevice and Get-PnpDeviceProperty", as_written(usb_scan_script(true)),
         [] { return usb_scan_runs(true); }},
        {"USB eject", {"kEjectUsbVolumesScript"},
         "parsed only: Get-CimInstance, Get-CimAssociatedInstance and the shell's COM object", as_written(std::string(kEjectUsbVolumesScript)),
         nullptr},
        {"camera names", {"kCameraNamesScript"}, run_with_stand_ins + "Get-CimInstance",
         as_written(std::string(kCameraNamesScript)), camera_runs},
        {"computer model", {"kComputerModelScript"}, run_with_stand_ins + "Get-CimInstance",
         as_written(std::string(kComputerModelScript)), computer_model_runs},
        {"BIOS serial", {"kBiosSerialScript"}, run_with_stand_ins + "Get-CimInstance",
         as_written(std::string(kBiosSerialScript)), bios_serial_runs},
        {"Hyper-V guests running", {"kHyperVGuestsRunningScript"}, run_with_stand_ins + "Get-VM",
         as_written(std::string(kHyperVGuestsRunningScript)), hyperv_guest_runs},
        {"Hyper-V service stop", {"kStopHyperVServiceScript"}, "parsed only: a control (Stop-Service)",
         as_written(std::string(kStopHyperVServiceScript)), nullptr},
        {"Hyper-V service start", {"kStartHyperVServiceScript"}, "parsed only: a control (Start-Service)",
         as_written(std::string(kStartHyperVServiceScript)), nullptr},
        {"Bluetooth radio query", {"radio_query_script"}, "parsed only: the WinRT radio API",
         as_written(radio_query_script()), nullptr},
        {"Bluetooth radio on", {"radio_switch_script"}, "parsed only: the WinRT radio API",
         as_written(radio_switch_script(true)), nullptr},
        {"Bluetooth radio off", {"radio_switch_script"}, "parsed only: the WinRT radio API",
         as_written(radio_switch_script(false)), nullptr},
        {"clipboard-history folder removal", {"clipboard_folder_removal_script"},
         "parsed with hostile folders; not run: a control (Remove-Item -Recurse)",
         one_text([](const std::string& folder) { return clipboard_folder_removal_script(ps_single_quoted(folder)); },
                  unchanged),
         nullptr},
        {"windowed processes", {"kWindowedProcessScript"},
         run_with_stand_ins + "Get-Process (file descriptions need Windows' version resources: none are set)",
         as_written(std::string(orlix::kWindowedProcessScript)), windowed_process_runs},
        {"Microsoft signature batch", {"signature_batch_script", "kSignatureBatchScript"},
         "parsed with hostile paths; " + and_run +
             "Get-AuthenticodeSignature (no signature chains to a Microsoft root off Windows: every answer is False)",
         text_list(orlix::signature_batch_script, unchanged), signature_batch_runs},
        {"version-name batch", {"version_name_batch_script", "kVersionNameBatchScript"},
         "parsed with hostile paths; " + and_run + "Get-Item",
         text_list(orlix::version_name_batch_script, unchanged), version_name_batch_runs},
        {"service list", {"service_script", "kServiceScript"},
         "parsed with hostile unsigned-service names; " + and_run +
             "Get-CimInstance, also under a Turkish culture; the executable table checked against expected values",
         text_list([](const Texts& names) { return orlix::service_script(quote_ps_names(names)); }, lowered),
         service_list_runs},
        {"service signers", {"signer_script", "kSignerScript"},
         "parsed with hostile paths; " + and_run + "Get-AuthenticodeSignature",
         text_list(orlix::signer_script, unchanged), signer_runs},
        {"service stop", {"stop_service_script"}, "parsed with hostile names; not run: a control (Stop-Service)",
         one_text([](const std::string& name) { return orlix::stop_service_script(name); }, lowered), nullptr},
    };
}

}  // namespace

// A marker is plain ASCII with the index appended, so index 2 gives "orlix-outside-2".
std::string outside_marker(std::size_t index) { return "orlix-outside-" + std::to_string(index); }

// The table lives in a function-local static, so every caller shares one vector. Its generators
// still build their cases anew each time cases() or runs() is called.
const std::vector<ScriptBuilder>& script_builders() {
    static const std::vector<ScriptBuilder> builders = all_builders();
    return builders;
}

}  // namespace orlix::testing
