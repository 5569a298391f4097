/*
 * Supplies the compile-time configuration. The two platform origins come from build macros. The
 * page policy is assembled from the app and asset schemes plus those origins. The app config and
 * package info are filled from the header's constants, and the version is parsed here, so a
 * malformed kVersion makes build_package_info throw std::invalid_argument.
 */
#include "app_config.h"

#include <charconv>
#include <stdexcept>

#ifndef ORLIX_WEB_ORIGIN
#error "ORLIX_WEB_ORIGIN must be set by the build"
#endif
#ifndef ORLIX_API_ORIGIN
#error "ORLIX_API_ORIGIN must be set by the build"
#endif

namespace orlix {

std::string_view platform_web_origin() { return ORLIX_WEB_ORIGIN; }
std::string_view platform_api_origin() { return ORLIX_API_ORIGIN; }

namespace {

// Accepts only a whole run of decimal digits without a leading zero, so "0" passes while "", "01",
// "+1", "1x" and values beyond the uint64 range throw.
std::uint64_t parse_number(std::string_view part) {
    std::uint64_t value = 0;
    if (part.empty() || (part.size() > 1 && part[0] == '0'))
        throw std::invalid_argument("invalid version number");
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size()) throw std::invalid_argument("invalid version number");
    return value;
}

}  // namespace

SemanticVersion parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The build suffix is cut first at the first '+', then the pre-release at the first '-' of
    // what is left, so "1.2.3-rc.1+b-7" gives build "b-7", pre-release "rc.1" and core "1.2.3".
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    auto first = text.find('.');
    auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos) throw std::invalid_argument("version needs three numbers");
    version.major = parse_number(text.substr(0, first));
    version.minor = parse_number(text.substr(first + 1, second - first - 1));
    version.patch = parse_number(text.substr(second + 1));
    return version;
}

std::string content_security_policy(std::string_view web_origin, std::string_view api_origin) {
    const std::string app = std::string(kAppScheme) + ":";
    const std::string asset = std::string(kAssetScheme) + ":";
    const std::string web(web_origin), api(api_origin);
    // The web origin appears only in default-src and connect-src, and the API origin only in
    // connect-src; scripts are limited to 'self' and the two schemes.
    return "default-src 'self' " + app + " " + asset + " " + web +
           "; script-src 'self' " + app + " " + asset +
           "; style-src 'self' 'unsafe-inline' " + app + " " + asset +
           "; img-src 'self' " + app + " " + asset + " data: blob:" +
           "; connect-src 'self' " + web + " " + api +
           "; media-src 'self' " + app + " " + asset + " blob:;";
}

AppConfig build_app_config() {
    AppConfig config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersion);
    config.identifier = std::string(kIdentifier);
    config.csp = content_security_policy(platform_web_origin(), platform_api_origin());
    config.dev_url = "http://localhost:1420/";
    config.frontend_dist = "../dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.global_api = true;
    // The deep-link plugin ends up as {"desktop": {"schemes": [kDeepLinkScheme]}}.
    nlohmann::json desktop = {{"schemes", nlohmann::json::array({std::string(kDeepLinkScheme)})}};
    config.plugins = nlohmann::json::object();
    config.plugins["deep-link"] = {{"desktop", desktop}};
    return config;
}

AppPackageInfo build_package_info() {
    return AppPackageInfo{
        .name = std::string(kProductName),
        .version = parse_semantic_version(std::string(kVersion)),
        .authors = "you",
        .description = "Exam station client for the Orlix assessment platform",
        .project_name = "app-orlix-halvane",
    };
}

}  // namespace orlix
