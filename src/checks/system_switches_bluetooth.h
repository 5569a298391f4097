#pragma once
// The Bluetooth radio, switched through the WinRT radio API from PowerShell:
// off at the exam start (recording whether it was on), on again at the end
// only if it was on then, and off whenever the monitor finds it on.
//
// All three commands are tasks whose whole body runs on the blocking pool.
// A radio switched off at the exam start is in the restore record until a
// restore has succeeded (switch_restore_record.h).
// Only a failed switch is an error: "bluetooth toggle failed: " and the
// script's error output (or its exit status when it wrote none), or the text
// of a PowerShell that could not run.

#include <chrono>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"
#include "system_switches_saved_state.h"

namespace orlix::checks {

using platform::Platform;

// Whether the radio was on when disable_bluetooth looked: none when there
// was no radio or no usable answer. Written only by disable_bluetooth, taken
// only by restore_bluetooth.
inline SavedSwitchState SAVED_BLUETOOTH_STATE;

// Records the radio's state (on, when another client's exam holds it off)
// and switches it off if it is on.
Status disable_bluetooth(Platform& platform, SavedSwitchState& saved = SAVED_BLUETOOTH_STATE);

// Takes the record and switches the radio on only if it was on and no other
// living client holds it off.
Status restore_bluetooth(Platform& platform, SavedSwitchState& saved = SAVED_BLUETOOTH_STATE);

// Switches the radio off if it is on; true when it had to. Never touches the
// saved state.
Result<bool> enforce_bluetooth_off(Platform& platform);

// The parts, for tests and reuse.

// true (on), false (off, disabled, unknown) or none (no radio, no answer).
std::optional<bool> query_bluetooth_radio(Platform& platform,
                                          std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// Success when the script exits with 0, whatever it printed: a machine
// without a radio, or a change the system refused, counts as success.
Status set_bluetooth_radio(Platform& platform, bool on,
                           std::chrono::milliseconds deadline = platform::kBlockingPoolDeadline);

// The query's output, its warning lines left out, white space stripped and
// lower-cased, as an answer.
std::optional<bool> radio_answer(std::string_view standard_output);

// "bluetooth toggle failed: " and the error output, white space stripped;
// when that is empty, the tool and its exit status.
std::string toggle_failed_text(const platform::ChildExit& run);

}  // namespace orlix::checks
