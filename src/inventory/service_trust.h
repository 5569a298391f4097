#pragma once
// The trust decision for the executable of one running service.

#include <string_view>

#include "trust_config.h"

namespace orlix {

// A signed executable: allowed when the first publisher rule naming its
// signer organisation (trimmed, lower-cased) allows its file name. An
// unsigned one: allowed when its file name or service name is among the
// unsigned names. Names compare lower-cased.
bool service_trust_allows(const TrustConfig& config, bool is_signed, std::string_view signer_organisation,
                          std::string_view executable_name, std::string_view service_name);

}  // namespace orlix
