#pragma once
// The restores of a run that ended in exam mode without its own: at the next
// start, what the record holds is switched back on as the end of the exam
// would have done it.

#include "platform/platform.h"
#include "switch_restore_record.h"

namespace orlix::checks {

// Runs the end of the exam's restores for the entries, in its order, on the
// record's word that each had been switched off, then removes the record and
// lets held-back switch-offs go on. Runs on the blocking pool.
void restore_switches_left_off(Platform& platform, const SwitchedOffSet& entries);

}  // namespace orlix::checks
