// The trust decision for a service's executable, with the built-in
// configuration and with hand-made ones.

#include <gtest/gtest.h>

#include "effective_trust_config.h"
#include "embedded_whitelist.h"
#include "service_trust.h"

namespace orlix {
namespace {

// One row of the built-in table: the signer flag, the signer's organisation, the executable and
// service names passed to service_trust_allows, and the expected decision. The name field becomes
// the test's suffix, so it must be a valid identifier.
struct TrustCase {
    std::string name;
    bool is_signed;
    std::string organisation;
    std::string executable;
    std::string service;
    bool allowed;
};

class BuiltInTrust : public ::testing::TestWithParam<TrustCase> {};

// Each row runs against built_in_trust_config(), so the table pins the embedded whitelist's
// publisher rules and unsigned service list, not a hand-made configuration.
TEST_P(BuiltInTrust, Decides) {
    const auto& c = GetParam();
    EXPECT_EQ(service_trust_allows(built_in_trust_config(), c.is_signed, c.organisation, c.executable, c.service),
              c.allowed);
}

// The rows show several rules. Organisations match regardless of case and surrounding blanks, and
// a deny list matches executables regardless of case. A blank or unruled organisation is denied
// even when the service is on the unsigned list. When unsigned, the organisation is ignored and
// either the service name (any case) or the executable string alone can match an unsigned entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltInTrust,
    ::testing::Values(
        TrustCase{"MicrosoftQuickAssistIsDenied", true, "Microsoft Corporation", "QuickAssist.exe", "qa", false},
        TrustCase{"MicrosoftInOtherCaseWithBlanksStillDeniesQuickAssist", true, "  MICROSOFT corporation\t",
                  "QUICKASSIST.EXE", "qa", false},
        TrustCase{"MicrosoftSvchostIsAllowed", true, " microsoft Corporation ", "svchost.exe", "Dhcp", true},
        TrustCase{"NvidiaIsAllowedWhateverTheName", true, "NVIDIA Corporation", "anything-at-all.exe", "x", true},
        TrustCase{"SecondAliasOfARuleCounts", true, "Intel(R) Corporation", "igfxem.exe", "igfxem", true},
        TrustCase{"EmptyOrganisationIsDeniedEvenForAnAllowedServiceName", true, "  ", "spoolsv.exe", "Spooler",
                  false},
        TrustCase{"UnknownOrganisationIsDeniedEvenForAnAllowedServiceName", true, "Example Ltd", "spoolsv.exe",
                  "Spooler", false},
        TrustCase{"UnsignedSpoolerInUpperCaseIsAllowed", false, "", "spoolsv.exe", "SPOOLER", true},
        TrustCase{"UnsignedMatchingAnExecutableEntryIsAllowed", false, "", "Velociraptor", "svc", true},
        TrustCase{"UnsignedUnknownIsDenied", false, "Microsoft Corporation", "svchost.exe", "Dhcp", false}),
    [](const auto& info) { return info.param.name; });

// Holds only the given rules, with the version and unsigned list left at their defaults, so no
// built-in entry affects the tests below.
TrustConfig rules(std::vector<PublisherRule> publisher_rules) {
    TrustConfig config;
    config.trusted_publishers = std::move(publisher_rules);
    return config;
}

// Both rules match "ACME", and the first, an allow_except, is the one applied. So Tool.exe is
// denied although the later allow_all would pass it, and other.exe passes the first rule's deny
// check.
TEST(ServiceTrust, TheFirstRuleNamingTheSignerDecides) {
    const auto config = rules({{{"Acme"}, "allow_except", {"tool.exe"}}, {{"acme"}, "allow_all", {}}});
    EXPECT_FALSE(service_trust_allows(config, true, "ACME", "Tool.exe", "svc"));
    EXPECT_TRUE(service_trust_allows(config, true, "ACME", "other.exe", "svc"));
}

// Modes compare case-sensitively, so "Allow_All" acts as a deny list and refuses tool.exe.
// "ALLOW_ALL" behaves the same way, but its deny list is empty, so Beta is allowed anyway.
TEST(ServiceTrust, ModeIsAllowAllOnlyWhenWrittenExactly) {
    const auto config = rules({{{"Acme"}, "Allow_All", {"tool.exe"}}, {{"Beta"}, "ALLOW_ALL", {}}});
    EXPECT_FALSE(service_trust_allows(config, true, "Acme", "tool.exe", "svc"));
    EXPECT_TRUE(service_trust_allows(config, true, "Acme", "other.exe", "svc"));
    EXPECT_TRUE(service_trust_allows(config, true, "Beta", "tool.exe", "svc"));
}

// Deny entries are compared without trimming, unlike organisations: " tool.exe" never equals
// "tool.exe", so the executable is allowed.
TEST(ServiceTrust, ADenyEntryWithALeadingBlankNeverMatches) {
    const auto config = rules({{{"Acme"}, "allow_except", {" tool.exe"}}});
    EXPECT_TRUE(service_trust_allows(config, true, "Acme", "tool.exe", "svc"));
}

// With is_signed false, a matching allow_all rule still gives nothing. Only the unsigned list
// decides, and "SVC" matches "Svc" regardless of case.
TEST(ServiceTrust, UnsignedEntriesAreNeverComparedWithOrganisationsOrRules) {
    TrustConfig config = rules({{{"Acme"}, "allow_all", {}}});
    EXPECT_FALSE(service_trust_allows(config, false, "Acme", "tool.exe", "svc"));
    config.unsigned_service_allow = {"SVC"};
    EXPECT_TRUE(service_trust_allows(config, false, "", "tool.exe", "Svc"));
}

// The counts pin the embedded whitelist at 12 publisher rules and 56 unsigned service names.
TEST(ServiceTrust, BuiltInConfigurationIsVersionZeroFromTheWhitelist) {
    const TrustConfig config = built_in_trust_config();
    EXPECT_EQ(config.version, 0u);
    EXPECT_EQ(config.trusted_publishers.size(), 12u);
    EXPECT_EQ(config.unsigned_service_allow.size(), 56u);
}

// The number under "linux" makes the strict reader reject the substituted text.
// built_in_trust_config then returns a default TrustConfig, which has no rules and no unsigned
// names, so both the signed and the unsigned query are denied.
TEST(ServiceTrust, AnUnreadableWhitelistGivesAConfigurationThatAllowsNoService) {
    testing::ScopedWhitelistText swap(R"({"services_whitelist_windows": ["spooler"], "linux": 5})");
    const TrustConfig config = built_in_trust_config();
    EXPECT_EQ(config, TrustConfig{});
    EXPECT_FALSE(service_trust_allows(config, false, "", "spoolsv.exe", "Spooler"));
    EXPECT_FALSE(service_trust_allows(config, true, "Microsoft Corporation", "svchost.exe", "Dhcp"));
}

}  // namespace
}  // namespace orlix
