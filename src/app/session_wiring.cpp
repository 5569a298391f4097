#include "session_wiring.h"

#include <cstdlib>

#include "checks/system_switches_recovery.h"
#include "platform/platform.h"
#include "session/activation_token.h"

namespace orlix {

void wire_session(CommandEnv& env) {
    env.roaming_app_data = [] {
        return platform::platform().folders().path(platform::KnownFolder::RoamingAppData);
    };
#ifdef ORLIX_TEST_BUILD
    if (const char* token = std::getenv("ORLIX_TEST_ACTIVATION_JWT")) session::ACTIVATION_JWT.set(token);
#endif
}

void restore_what_the_last_run_left(Executors& executors) {
    // The executors outlive every switch of the process.
    const auto recover = [&executors](checks::SwitchedOffSet entries) {
        executors.run_blocking(
            [entries = std::move(entries)] { checks::restore_switches_left_off(platform::platform(), entries); });
    };
    checks::SWITCH_RESTORE_RECORD.recover_with(recover);
    // Called first thing at start-up: this client's lock is taken there, and
    // what gone clients left is handed to the recovery.
    checks::SWITCH_RESTORE_RECORD.start(platform::platform());
}

}  // namespace orlix
