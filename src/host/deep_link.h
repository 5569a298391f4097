#pragma once
// The deep-link facility: the start URL from the command line, and the codes
// carried by "orlix-halvane://auth-complete?code=..." URLs.

#include <optional>
#include <string>
#include <vector>

#include <QStringList>

namespace orlix {

// The current URL when the command line holds exactly one argument after the
// program path and it is a URL of the deep-link scheme.
std::optional<std::string> deep_link_from_command_line(const QStringList& arguments);

// The "code" of each auth-complete URL in a JSON array payload, in order;
// empty when the payload is not an array of strings.
std::vector<std::string> auth_codes_from_payload(const std::string& payload);

// application/x-www-form-urlencoded: the first value named `name`, or "".
std::string first_form_value(const std::string& query, const std::string& name);

}  // namespace orlix
