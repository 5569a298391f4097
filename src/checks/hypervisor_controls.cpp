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
    // Start-up restores of an earlier run may still be starting "vmms".
    SWITCH_RESTORE_RECORD.wait_until_recovered();
    kill_vm_processes(platform);
    const bool hyperv_guests = hyperv_vms_running(platform);
    saved.record(hyperv_guests);
    if (!hyperv_guests) return;
    SWITCH_RESTORE_RECORD.note(platform, SwitchedOff::Hypervisor);
    stop_hyperv_service(platform);
}

Status restore_hypervisor(Platform& platform, SavedSwitchState& saved) {
    return cleared_on_success(platform, SwitchedOff::Hypervisor,
                              saved.take() == true ? start_hyperv_service(platform) : ok_status());
}

}  // namespace orlix::checks
