#pragma once
// The restores of a run that ended in exam mode without its own: at the next
// start, what the record holds is switched back on as the end of the exam
// would have done it.

#include "platform/platform.h"
#include "switch_restore_record.h"

namespace orlix::checks {

// Runs the end of the exam's restores for the entries, in its order, on the
// record's word that each had been switched off, then lets held-back
// switch-offs go on. A restore that fails keeps its entry; one that a
// switch-off of this run superseded is skipped, or undone when the switch-off
// came while it ran. Runs on the blocking pool.
void restore_switches_left_off(Platform& platform, const SwitchedOffSet& entries);

}  // namespace orlix::checks
