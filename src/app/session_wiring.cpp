#include "session_wiring.h"

#include <cstdlib>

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

}  // namespace orlix
