#include "system_switches_recovery.h"

#include <cstdio>
#include <string>

#include "hypervisor_controls.h"
#include "system_switches_bluetooth.h"
#include "system_switches_registry.h"

namespace orlix::checks {
namespace {

void report_failure(SwitchedOff entry, const Status& restored) {
    if (restored) return;
    const std::string name(entry_name(entry));
    std::fprintf(stderr, "[Orlix] the start-up restore of %s failed, its entry stays for the next start: %s\n",
                 name.c_str(), restored.error().c_str());
}

Status restore(Platform& platform, SwitchedOff entry, std::chrono::milliseconds deadline) {
    // The record only holds Bluetooth when the radio was on, and Hyper-V when
    // guests were running.
    SavedSwitchState was_on;
    was_on.record(true);
    switch (entry) {
    case SwitchedOff::Notifications: return restore_notifications(platform, deadline);
    case SwitchedOff::ClipboardHistory: return restore_clipboard_history(platform, deadline);
    case SwitchedOff::Bluetooth: return restore_bluetooth(platform, was_on);
    case SwitchedOff::Hypervisor: return restore_hypervisor(platform, was_on);
    }
    return ok_status();
}

// The switch-offs of the UI thread, which do not wait for the start-up
// restores: one that ran while its restore did must win over it.
void switch_off_again(Platform& platform, SwitchedOff entry, std::chrono::milliseconds deadline) {
    if (entry == SwitchedOff::Notifications) (void)write_registry_dword(platform, kToastsEnabled, "0", deadline);
    if (entry == SwitchedOff::ClipboardHistory)
        (void)write_clipboard_history_off_tolerating_refusals(platform, deadline);
}

}  // namespace

void restore_switches_left_off(Platform& platform, const SwitchedOffSet& entries) {
    // Each restore removes its own entry once it has succeeded, so a failed
    // one, or a start that dies in here, leaves the rest for the next start.
    const auto deadline = platform::kBlockingPoolDeadline;
    for (const auto entry : kRestoreOrder) {
        if (!entries.contains(entry) || SWITCH_RESTORE_RECORD.superseded(entry)) continue;
        report_failure(entry, restore(platform, entry, deadline));
        if (SWITCH_RESTORE_RECORD.superseded(entry)) switch_off_again(platform, entry, deadline);
    }
    SWITCH_RESTORE_RECORD.finish_recovery(entries);
}

}  // namespace orlix::checks
