#include "system_switches_recovery.h"

#include "hypervisor_controls.h"
#include "system_switches_bluetooth.h"
#include "system_switches_registry.h"

namespace orlix::checks {

void restore_switches_left_off(Platform& platform, const SwitchedOffSet& entries) {
    // Each restore removes its own entry when it has finished, so a start
    // that dies in here leaves the rest for the next one. Their errors change
    // nothing: the end of the exam only logs them too.
    const auto deadline = platform::kBlockingPoolDeadline;
    if (entries.contains(SwitchedOff::Notifications)) (void)restore_notifications(platform, deadline);
    if (entries.contains(SwitchedOff::ClipboardHistory)) (void)restore_clipboard_history(platform, deadline);
    if (entries.contains(SwitchedOff::Bluetooth)) {
        // An entry is only written when the radio was on.
        SavedSwitchState radio_was_on;
        radio_was_on.record(true);
        (void)restore_bluetooth(platform, radio_was_on);
    }
    if (entries.contains(SwitchedOff::Hypervisor)) {
        // An entry is only written when Hyper-V guests were running.
        SavedSwitchState guests_were_running;
        guests_were_running.record(true);
        restore_hypervisor(platform, guests_were_running);
    }
    SWITCH_RESTORE_RECORD.finish_recovery(platform);
}

}  // namespace orlix::checks
