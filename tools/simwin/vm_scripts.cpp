// The virtual-machine probe's and the Hyper-V controls' scripts, answered
// from the machine's computer facts, its Hyper-V guests and its "vmms"
// service. Get-VM needs the service: while "vmms" is not running it fails,
// silently under -ErrorAction SilentlyContinue, so no guest is seen.

#include "platform/sim/machine_model.h"
#include "script_table.h"
#include "text/text.h"

namespace orlix::simwin {
namespace {

using sim::json;

// The computer's model and manufacturer, joined by '|'.
constexpr std::string_view kComputerModelScript =
    "(Get-CimInstance Win32_ComputerSystem).Model + '|' + (Get-CimInstance Win32_ComputerSystem).Manufacturer";
constexpr std::string_view kBiosSerialScript = "(Get-CimInstance Win32_BIOS).SerialNumber";
// Prints True or False: whether any Hyper-V guest is in the Running state.
constexpr std::string_view kHyperVGuestsRunningScript =
    "@(Get-VM -ErrorAction SilentlyContinue | Where-Object { $_.State -eq 'Running' }).Count -gt 0";
constexpr std::string_view kStopHyperVServiceScript = "Stop-Service vmms -Force -ErrorAction SilentlyContinue";
constexpr std::string_view kStartHyperVServiceScript = "Start-Service vmms -ErrorAction SilentlyContinue";

// The reply when the machine cannot be read or updated: the reason after 'simwin: ' on standard
// error, and exit 1.
ToolReply unreadable_machine(const std::string& why) { return ToolReply{"", line("simwin: " + why), 1}; }

// Returns the first service whose name equals the given one, ignoring ASCII letter case. It
// returns null when there is none or when services is not an array. The pointer refers into the
// machine JSON and is valid only while that JSON lives.
const json* service_named(const json& machine, std::string_view name) {
    const json& services = sim::member(machine, "services");
    if (!services.is_array()) return nullptr;
    for (const auto& service : services) {
        if (text::equals_ignore_ascii_case(sim::text_member(service, "name"), name)) return &service;
    }
    return nullptr;
}

// Printed on one line as model, then '|', then manufacturer, all taken from the machine's computer
// facts.
ToolReply computer_model(ToolContext& context, const std::string&) {
    auto machine = context.machine.read();
    if (!machine) return unreadable_machine(machine.error());
    const json& computer = sim::member(*machine, "computer");
    return ToolReply{line(sim::text_member(computer, "model") + "|" + sim::text_member(computer, "manufacturer")), "",
                     0};
}

ToolReply bios_serial(ToolContext& context, const std::string&) {
    auto machine = context.machine.read();
    if (!machine) return unreadable_machine(machine.error());
    return ToolReply{line(sim::text_member(sim::member(*machine, "computer"), "bios_serial")), "", 0};
}

// Unless module_available is true, Get-VM is not recognised and the reply is PowerShell's
// not-recognized error with exit 1. Otherwise the answer is True only when the vmms service exists
// in the Running state and at least one guest is also Running, and False in every other case.
ToolReply hyperv_guests_running(ToolContext& context, const std::string&) {
    auto machine = context.machine.read();
    if (!machine) return unreadable_machine(machine.error());
    const json& hyperv = sim::member(*machine, "hyperv");
    if (sim::member(hyperv, "module_available") != true) {
        return ToolReply{"",
                         line("Get-VM : The term 'Get-VM' is not recognized as the name of a cmdlet, function, "
                              "script file, or operable program.") +
                             line("    + CategoryInfo          : ObjectNotFound: (Get-VM:String) [], "
                                  "CommandNotFoundException"),
                         1};
    }
    const json* vmms = service_named(*machine, "vmms");
    bool running = false;
    // This state check is case-sensitive, unlike the name lookup, so a state of 'running' counts
    // as not running.
    if (vmms && sim::text_member(*vmms, "state") == "Running") {
        const json& vms = sim::member(hyperv, "vms");
        if (vms.is_array()) {
            // The loop does not stop early; once running is true, the || keeps it true.
            for (const auto& vm : vms) running = running || sim::text_member(vm, "state") == "Running";
        }
    }
    return ToolReply{line(running ? "True" : "False"), "", 0};
}

// Stop-Service and Start-Service print nothing; without the service, or for
// a protected one, the error is silenced and only the exit status tells.
ToolReply set_vmms_state(ToolContext& context, const std::string& state) {
    // Every vmms entry that is not protected gets the state, and changed records whether at least
    // one did.
    bool changed = false;
    const auto status = context.machine.update([&](json& machine) {
        json& services = machine["services"];
        if (!services.is_array()) return;
        for (auto& service : services) {
            if (!text::equals_ignore_ascii_case(sim::text_member(service, "name"), "vmms")) continue;
            // A protected vmms keeps its state and does not count as changed, so its exit is 1,
            // the same as when there is no vmms at all.
            if (sim::member(service, "protected") == true) continue;
            service["state"] = state;
            changed = true;
        }
    });
    if (!status) return unreadable_machine(status.error());
    // Exit 0 when at least one entry took the state, even if it already had that state.
    return ToolReply{"", "", changed ? 0 : 1};
}

}  // namespace

// Both vmms scripts share one handler. Each lambda fixes the state it sets, Stopped or Running,
// and ignores the data.
void add_vm_scripts(std::vector<ScriptAnswer>& scripts) {
    scripts.push_back({kComputerModelScript, computer_model});
    scripts.push_back({kBiosSerialScript, bios_serial});
    scripts.push_back({kHyperVGuestsRunningScript, hyperv_guests_running});
    scripts.push_back({kStopHyperVServiceScript,
                       [](ToolContext& context, const std::string&) { return set_vmms_state(context, "Stopped"); }});
    scripts.push_back({kStartHyperVServiceScript,
                       [](ToolContext& context, const std::string&) { return set_vmms_state(context, "Running"); }});
}

}  // namespace orlix::simwin
