/*
 * Switches the Bluetooth radio by running PowerShell scripts, reading its state from the query's
 * printed answer. disable_bluetooth waits for any recovery, takes the setting lock, looks at the
 * radio, notes the entry in the restore record, and saves what restore_bluetooth should do.
 * restore_bluetooth consumes that saved state and switches on through restore_unless_held, under
 * the same setting lock.
 */
#include "system_switches_bluetooth.h"

#include "switch_restore_record.h"
#include "system_switches_scripts.h"
#include "platform/powershell_warnings.h"
#include "text/text.h"

namespace orlix::checks {

std::optional<bool> radio_answer(std::string_view standard_output) {
    const std::string state = text::to_lower(text::trim(platform::without_warning_lines(standard_output)));
    if (state == "on") return true;
    // Any other output, empty or an error text, gives none.
    if (state == "off" || state == "disabled" || state == "unknown") return false;
    return std::nullopt;
}

std::string toggle_failed_text(const platform::ChildExit& run) {
    return "bluetooth toggle failed: " + platform::failed_run_text(platform::Tool::PowerShell, run);
}

std::optional<bool> query_bluetooth_radio(Platform& platform, std::chrono::milliseconds deadline) {
    // The exit status says nothing the output does not.
    const auto run = platform::run_powershell(platform, radio_query_script(), deadline);
    // A PowerShell that could not run reads as no answer, the same as no radio.
    if (!run) return std::nullopt;
    return radio_answer(run->standard_output);
}

Status set_bluetooth_radio(Platform& platform, bool on, std::chrono::milliseconds deadline) {
    const auto run = platform::run_powershell(platform, radio_switch_script(on), deadline);
    if (!run) return Error{run.error()};
    if (!run->exited_with(0)) return Error{toggle_failed_text(*run)};
    return ok_status();
}

Status disable_bluetooth(Platform& platform, SavedSwitchState& saved) {
    // The recovery of what a gone client left may still be switching it on.
    SWITCH_RESTORE_RECORD.wait_until_recovered();
    const auto switching = SWITCH_RESTORE_RECORD.hold_setting(platform, SwitchedOff::Bluetooth);
    const auto radio_on = query_bluetooth_radio(platform);
    // Found off while another client's exam holds it off, it is given back
    // all the same.
    const bool give_back = SWITCH_RESTORE_RECORD.note(platform, SwitchedOff::Bluetooth, radio_on == true);
    // Example: radio off but listed for client 2: give_back saves true, so this client's end
    // switches it on unless client 2 still holds it. Radio on: true is saved. No radio and not
    // listed: none is saved, and the restore does nothing.
    saved.record(give_back ? std::optional(true) : radio_on);
    if (radio_on != true) return ok_status();
    return set_bluetooth_radio(platform, false);
}

Status restore_bluetooth(Platform& platform, SavedSwitchState& saved) {
    // Anything but a saved true switches nothing.
    if (saved.take() != true) return ok_status();
    // Held for the whole restore, so another client's switch-off cannot look at the radio between
    // leave and clear.
    const auto switching = SWITCH_RESTORE_RECORD.hold_setting(platform, SwitchedOff::Bluetooth);
    return restore_unless_held(
        platform, SwitchedOff::Bluetooth, [&] { return set_bluetooth_radio(platform, true); },
        [&] { (void)set_bluetooth_radio(platform, false); });
}

Result<bool> enforce_bluetooth_off(Platform& platform) {
    // Only a definite on is switched; no radio or no answer reports false.
    if (query_bluetooth_radio(platform) != true) return false;
    const auto switched = set_bluetooth_radio(platform, false);
    if (!switched) return Error{switched.error()};
    return true;
}

}  // namespace orlix::checks
