#pragma once
// Connects the exam session's commands to the machine they run on.

#include "command_table.h"

namespace orlix {

// Gives the snapshot command the operating system's roaming application data
// folder. A test build also takes an activation token from
// ORLIX_TEST_ACTIVATION_JWT, so that the exam view can be tested without a
// sign-in; a release build has no such way in.
void wire_session(CommandEnv& env);

// Takes this client's lock in the restore record for the rest of the
// process, and runs on the blocking pool the restores that the clients which
// ended in exam mode without them (killed, crashed, logged off) left; later
// changes of the record hand the recovery what other clients leave. The UI
// thread's switch-offs never wait for them.
void restore_what_the_last_run_left(Executors& executors);

}  // namespace orlix
