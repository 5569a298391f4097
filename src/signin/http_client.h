#pragma once
// The HTTPS client of the sign-in: one GET per call on a new libcurl handle,
// certificates verified, the proxy environment honoured, HTTP/2 or 1.1,
// redirects followed by hand so that a cookie never leaves its origin.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "set_cookie.h"

namespace orlix {

inline constexpr int kMaxRedirects = 10;
inline constexpr std::chrono::milliseconds kRequestTimeout{10'000};
// A trust configuration is a few kilobytes; a larger body is not one.
inline constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

struct HttpRequest {
    std::string url;
    // The value of a "Cookie" header, sent only to the origin of `url`: a
    // redirect to another scheme, host or port goes there without it.
    std::optional<std::string> cookie;
    // For the whole request, redirects included.
    std::chrono::milliseconds timeout = kRequestTimeout;
    bool keep_body = false;
};

struct HttpResponse {
    long status = 0;
    HeaderList headers;  // of the final answer, in order
    std::string body;    // only when the request asked to keep it
    // Set when the answer's head arrived but its kept body could not be read.
    std::optional<std::string> body_error;
};

struct HttpClientSettings {
    // A PEM file of certificates trusted besides the system's, or empty.
    std::string extra_ca_file;
};

// Performs one GET; the error text is the failure's message followed by each
// underlying cause, joined by ": ".
using HttpGet = std::function<Result<HttpResponse>(const HttpRequest&)>;

HttpGet curl_http_get(HttpClientSettings settings);

// The settings this build was configured with: an extra CA only when the
// build names a test CA file.
HttpClientSettings default_http_client_settings();

// "scheme://host:port" with the scheme and host lower-cased and the port
// explicit; none when the URL does not parse.
std::optional<std::string> url_origin(const std::string& url);

}  // namespace orlix
