#pragma once
// Connects the exam session's commands to the machine they run on.

#include "command_table.h"

namespace orlix {

// Gives the snapshot command the operating system's roaming application data
// folder. A test build also takes an activation token from
// ORLIX_TEST_ACTIVATION_JWT, so that the exam view can be tested without a
// sign-in; a release build has no such way in.
void wire_session(CommandEnv& env);

// Takes the restore record's lock for the rest of the process, and when the
// last run ended in exam mode without its restores (killed, crashed, logged
// off), runs them on the blocking pool. A start whose lock another client
// holds runs none then, but on the blocking pool too once it takes the lock
// later. The UI thread's switch-offs never wait for them.
void restore_what_the_last_run_left(Executors& executors);

}  // namespace orlix
