#pragma once
// The application configuration compiled into the executable.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlix {

// The app scheme under which the embedded pages are served, and its host.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";
// The framework's scheme for local files; named in the policy, never served.
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kDeepLinkScheme = "orlix-halvane";

inline constexpr std::string_view kProductName = "Orlix Halvane";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "com.orlix.halvane";

// The platform's two origins, set at build time ("https://host", a port only in
// test builds).
std::string_view platform_web_origin();
std::string_view platform_api_origin();

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release, build;
};
// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; throws std::invalid_argument.
SemanticVersion parse_semantic_version(std::string_view text);

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string csp;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::vector<std::string> windows;  // empty: window "main" is created in code
    bool global_api = false;
    nlohmann::json plugins;
};

struct AppPackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string project_name;
};

// The content-security policy of the application's pages, before amendment.
std::string content_security_policy(std::string_view web_origin, std::string_view api_origin);

AppConfig build_app_config();
AppPackageInfo build_package_info();

}  // namespace orlix
