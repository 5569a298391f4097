#include "hypervisor_controls.h"

#include "hypervisor_guests.h"
#include "switch_restore_record.h"

namespace orlix::checks {

bool check_hypervisor_vms(Platform& platform) { return hyperv_vms_running(platform) || vm_processes_running(platform); }

bool enforce_hypervisor_off(Platform& platform) {
    const bool hyperv_guests = hyperv_vms_running(platform);
    const bool guest_processes = vm_processes_running(platform);
    if (hyperv_guests) stop_hyperv_service(platform);
    if (guest_processes) kill_vm_processes(platform);
    return hyperv_guests || guest_processes;
}

void disable_hypervisor(Platform& platform, SavedSwitchState& saved) {
    // The recovery of what a gone client left may still be starting "vmms".
    SWITCH_RESTORE_RECORD.wait_until_recovered();
    kill_vm_processes(platform);
    const auto switching = SWITCH_RESTORE_RECORD.hold_setting(platform, SwitchedOff::Hypervisor);
    const bool hyperv_guests = hyperv_vms_running(platform);
    // Found stopped while another client's exam holds it stopped, it is
    // started again all the same.
    saved.record(SWITCH_RESTORE_RECORD.note(platform, SwitchedOff::Hypervisor, hyperv_guests));
    if (!hyperv_guests) return;
    stop_hyperv_service(platform);
}

Status restore_hypervisor(Platform& platform, SavedSwitchState& saved) {
    if (saved.take() != true) return ok_status();
    const auto switching = SWITCH_RESTORE_RECORD.hold_setting(platform, SwitchedOff::Hypervisor);
    return restore_unless_held(
        platform, SwitchedOff::Hypervisor, [&] { return start_hyperv_service(platform); },
        [&] { stop_hyperv_service(platform); });
}

}  // namespace orlix::checks
