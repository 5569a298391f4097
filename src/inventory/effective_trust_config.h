#pragma once
// The trust configuration the service scan judges by: the platform's, once
// one has been applied, else the one built from the embedded whitelist.

#include "trust_config.h"

namespace orlix {

// Version 0 with the whitelist's publisher rules and its unsigned service
// names; both empty when the whitelist does not parse.
TrustConfig built_in_trust_config();

// A copy of the configuration in force. The first call without an applied one
// builds the built-in configuration and keeps it in force.
TrustConfig effective_trust_config();

}  // namespace orlix
