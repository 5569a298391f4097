// ACTIVE_TRUST_CONFIG as the service scan and the sign-in see it. The slot is
// process-wide, so one test walks through its whole life.

#include <gtest/gtest.h>

#include "effective_trust_config.h"

namespace orlix {
namespace {

TrustConfig platform_config(std::uint64_t version) {
    TrustConfig config;
    config.version = version;
    config.unsigned_service_allow = {"platform-" + std::to_string(version)};
    return config;
}

TEST(ActiveTrustConfig, BuiltInUntilThePlatformsIsAppliedAndTheLastApplicationWins) {
    EXPECT_EQ(active_trust_config(), std::nullopt);
    const TrustConfig built_in = effective_trust_config();
    EXPECT_EQ(built_in, built_in_trust_config());
    EXPECT_EQ(built_in.trusted_publishers.size(), 12u);
    EXPECT_EQ(active_trust_config(), built_in);

    apply_trust_config(platform_config(7));
    EXPECT_EQ(effective_trust_config(), platform_config(7));
    apply_trust_config(platform_config(3));
    EXPECT_EQ(effective_trust_config(), platform_config(3));

    // A built-in configuration finished after the platform's arrived does not replace it.
    EXPECT_EQ(keep_or_install_trust_config(built_in_trust_config()), platform_config(3));
    EXPECT_EQ(active_trust_config(), platform_config(3));
}

}  // namespace
}  // namespace orlix
