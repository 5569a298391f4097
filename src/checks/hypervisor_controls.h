#pragma once
// Virtual machines running on this machine: the probe of the set-up wizard,
// the monitor's enforcement, and the switch-off at the exam start with its
// restore at the end. The restore starts "vmms" again only if Hyper-V guests
// were running when the switch-off looked, or another client's exam had it
// stopped then, which `SAVED_HYPERVISOR_STATE` records, and no other living
// client holds it stopped. Killed VirtualBox and VMware processes are never
// restarted.
//
// All four are tasks whose bodies run on the blocking pool, one step after
// the other. A "vmms" stopped at the exam start is in the restore record
// until a restore has started it (switch_restore_record.h).

#include <chrono>

#include "core/result.h"
#include "platform/platform.h"
#include "system_switches_saved_state.h"

namespace orlix::checks {

using platform::Platform;

// Whether Hyper-V guests were running when disable_hypervisor last looked.
// Written only by disable_hypervisor, taken only by restore_hypervisor.
inline SavedSwitchState SAVED_HYPERVISOR_STATE;

// Hyper-V guests running, or else a VirtualBox or VMware guest process.
bool check_hypervisor_vms(Platform& platform);

// Tests both kinds of guest before acting, then stops "vmms" when Hyper-V
// guests run and kills the guest processes when one runs. True when either
// test found something. Never touches the saved state.
bool enforce_hypervisor_off(Platform& platform);

// Kills the guest processes untested, records whether Hyper-V guests run (or
// another client's exam holds "vmms" stopped) and stops "vmms" if they do.
void disable_hypervisor(Platform& platform, SavedSwitchState& saved = SAVED_HYPERVISOR_STATE);

// Takes the record and starts "vmms" only if it says guests had been running
// and no other living client holds it stopped; the error is a start that
// failed (start_hyperv_service).
Status restore_hypervisor(Platform& platform, SavedSwitchState& saved = SAVED_HYPERVISOR_STATE);

}  // namespace orlix::checks
