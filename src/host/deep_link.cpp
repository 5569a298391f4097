/*
 * Extracts a deep-link URL from the command line and auth codes from a JSON list of deep-link
 * URLs. Both parse URLs in strict mode and compare the lower-cased scheme with the configured
 * deep-link scheme.
 */
#include "deep_link.h"

#include <QByteArray>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app_config.h"

namespace orlix {
namespace {

bool is_deep_link_scheme(const QUrl& url) {
    return url.isValid() && url.scheme().toLower() == QString::fromUtf8(kDeepLinkScheme.data(), kDeepLinkScheme.size());
}

std::string form_decode(std::string text) {
    for (char& c : text)
        if (c == '+') c = ' ';
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

}  // namespace

std::optional<std::string> deep_link_from_command_line(const QStringList& arguments) {
    // Anything other than the program path plus one argument is not a deep link; two URLs yield
    // none.
    if (arguments.size() != 2) return std::nullopt;
    QUrl url(arguments[1], QUrl::StrictMode);
    if (!is_deep_link_scheme(url)) return std::nullopt;
    return arguments[1].toStdString();
}

std::string first_form_value(const std::string& query, const std::string& name) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        auto end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(pos, end - pos);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            std::string key = form_decode(pair.substr(0, eq));
            // Only the first matching pair counts, and a bare name with no '=' gives "". Example:
            // "code=a%20b&code=c" returns "a b".
            if (key == name) return eq == std::string::npos ? std::string() : form_decode(pair.substr(eq + 1));
        }
        // Stepping past the last '&' moves pos beyond size, which ends the loop; a trailing '&'
        // yields one empty pair that is skipped.
        pos = end + 1;
    }
    return {};
}

std::vector<std::string> auth_codes_from_payload(const std::string& payload) {
    std::vector<std::string> codes;
    auto urls = nlohmann::json::parse(payload, nullptr, false);
    if (!urls.is_array()) return codes;
    for (const auto& item : urls)
        if (!item.is_string()) return codes;
    for (const auto& item : urls) {
        QUrl url(QString::fromStdString(item.get<std::string>()), QUrl::StrictMode);
        if (!is_deep_link_scheme(url) || url.host() != "auth-complete") continue;
        // An auth-complete URL without a code still adds an empty string, so the codes line up
        // with the URLs.
        codes.push_back(first_form_value(url.query(QUrl::FullyEncoded).toStdString(), "code"));
    }
    return codes;
}

}  // namespace orlix
