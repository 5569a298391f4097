#pragma once
// The restores that clients which ended in exam mode without them left: what
// the record lists and no living client holds off is switched back on as the
// end of the exam would have done it.

#include "platform/platform.h"
#include "switch_restore_record.h"

namespace orlix::checks {

// Runs the end of the exam's restores for the entries, in its order, on the
// record's word that each had been switched off, then lets held-back
// switch-offs go on. A restore that fails keeps its entry; one that a
// switch-off of this client superseded is skipped, or undone when the
// switch-off came while it ran; one that another client's exam has joined
// meanwhile is left to it. Runs on the blocking pool.
void restore_switches_left_off(Platform& platform, const SwitchedOffSet& entries);

}  // namespace orlix::checks
