#include "effective_trust_config.h"

#include "whitelist_loaders.h"

namespace orlix {

TrustConfig built_in_trust_config() {
    TrustConfig config;
    if (auto file = read_embedded_whitelist()) {
        config.trusted_publishers = std::move(file->trusted_publishers);
        config.unsigned_service_allow = std::move(file->services_whitelist_windows);
    }
    return config;
}

TrustConfig effective_trust_config() {
    if (auto active = active_trust_config()) return std::move(*active);
    // Built without the lock held: the whitelist is parsed outside it.
    return keep_or_install_trust_config(built_in_trust_config());
}

}  // namespace orlix
