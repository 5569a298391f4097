/*
 * Performs one HTTP or HTTPS GET per call, each on a new libcurl easy handle, and follows
 * redirects in its own loop rather than inside curl. perform_get configures the handle and
 * installs a certificate-store callback built from curl's default CA locations plus an optional
 * extra PEM file. For each hop it checks the scheme and attaches the cookie only when the hop has
 * the same origin as the first URL. It then gives the hop whatever time is left of one shared
 * deadline and performs it, and either returns the answer or moves on to the redirect target.
 * on_body collects the body into a Transfer, and curl_http_get wraps perform_get, with its
 * settings captured, as an HttpGet.
 */
#include "http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "trust_anchors.h"

namespace orlix {
namespace {

// Every request calls this first, so curl_global_init runs once per process even when several
// threads send their first request at the same moment.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using SlistHandle = std::unique_ptr<curl_slist, SlistDeleter>;

// The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative values,
// which would be undefined.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The URL parser's verdict: the parsed URL, or its reason.
Result<std::unique_ptr<CURLU, UrlDeleter>> parse_url(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return Error{"out of memory"};
    if (CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK)
        return Error{curl_url_strerror(code)};
    return parsed;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

Result<std::string> checked_scheme(const std::string& url) {
    auto parsed = parse_url(url);
    if (!parsed) return Error{"invalid request URL: " + parsed.error()};
    auto scheme = url_part(parsed->get(), CURLUPART_SCHEME);
    if (!scheme || (lower(*scheme) != "https" && lower(*scheme) != "http"))
        return Error{"invalid request URL: unsupported URL scheme"};
    return lower(*scheme);
}

struct Transfer {
    bool keep_body = false;
    std::string body;
    bool body_too_large = false;
};

// libcurl passes size*count bytes. Returning any other count makes curl stop with a write error.
// When the body is not kept, the bytes are reported as consumed so the transfer still completes. A
// body of exactly kMaxBodyBytes is accepted, and one more byte trips the limit.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!transfer->keep_body) return bytes;
    if (transfer->body.size() + bytes > kMaxBodyBytes) {
        transfer->body_too_large = true;
        return 0;  // ends the transfer with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Gives the handshake its certificate store: the system's anchors and the
// extra CA. Verification itself is never changed.
CURLcode use_trust_store(CURL*, void* ssl_ctx, void* user) {
    // user is the TrustLocations that perform_get registers. If the store cannot be built, the
    // returned error aborts the handshake.
    const auto* locations = static_cast<const TrustLocations*>(user);
    return install_trust_store(static_cast<SSL_CTX*>(ssl_ctx), *locations).ok() ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// Reads the handle's built-in CA file or folder, which happens before perform_get clears them. The
// result is empty when curl has none.
std::string curl_default(CURL* handle, CURLINFO what) {
    char* value = nullptr;
    if (curl_easy_getinfo(handle, what, &value) != CURLE_OK || !value) return {};
    return value;
}

// The detail from the error buffer is appended only when it is non-empty and differs from curl's
// generic message, so the same text never appears twice.
std::string failure_text(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail && *detail && text != detail) text.append(": ").append(detail);
    return text;
}

// Collects the header fields of the last response in the order they arrived, duplicates included,
// such as several Set-Cookie lines.
HeaderList response_headers(CURL* handle) {
    HeaderList headers;
    curl_header* previous = nullptr;
    // Origin "header" and request -1: the plain headers of the last answer.
    while (curl_header* header = curl_easy_nextheader(handle, CURLH_HEADER, -1, previous)) {
        headers.emplace_back(header->name, header->value);
        previous = header;
    }
    return headers;
}

// Other 3xx codes such as 300 or 304 are not followed; their answers come back as the final
// response.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<HttpResponse> perform_get(const HttpClientSettings& settings, const HttpRequest& request) {
    global_init_once();
    // One deadline covers the whole chain: each hop gets only the time still left.
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    // If the starting URL does not parse, first_origin is empty and the cookie is never sent.
    const auto first_origin = url_origin(request.url);

    EasyHandle handle(curl_easy_init());
    if (!handle) return Error{"could not create an HTTP client"};
    CURL* curl = handle.get();

    // curl writes into this buffer on failure, so it must stay alive while the handle is used. It
    // is cleared before each perform.
    char detail[CURL_ERROR_SIZE];
    Transfer transfer;
    transfer.keep_body = request.keep_body;
    // Keeps curl from using signals for its timeouts, which matters when requests run on several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Redirects are followed by the loop below so that the cookie header can be recomputed for
    // every hop.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps a proxy's answer to CONNECT out of the headers reported for the response.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The callback reads this through a pointer on every handshake, so it must outlive every
    // perform in the loop. The defaults are read here, before they are cleared below.
    const TrustLocations trust{curl_default(curl, CURLINFO_CAINFO), curl_default(curl, CURLINFO_CAPATH),
                               settings.extra_ca_file};
    // Setting this option fails on TLS back ends without OpenSSL contexts. curl then verifies with
    // its own defaults, which is an error only when an extra CA was asked for.
    if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, use_trust_store) == CURLE_OK) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &trust);
        // The callback's store stands in for curl's own reading of the bundle.
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    } else if (!settings.extra_ca_file.empty()) {
        // A TLS back end without OpenSSL contexts (Schannel on Windows, which
        // checks certificates with the system's chain engine) cannot add one.
        return Error{"this HTTP client cannot add a trusted certificate"};
    }

    std::string url = request.url;
    // redirects counts the hops already followed: with kMaxRedirects at 10, ten redirects are
    // followed and the eleventh answer fails.
    for (int redirects = 0;; ++redirects) {
        // The scheme is checked on every hop, so a redirect to something other than http or https
        // ends the request.
        if (auto scheme = checked_scheme(url); !scheme) return Error{scheme.error()};

        // The cookie goes only to the origin it was meant for.
        SlistHandle header_list;
        if (request.cookie && first_origin && url_origin(url) == first_origin) {
            const std::string line = "Cookie: " + *request.cookie;
            header_list.reset(curl_slist_append(nullptr, line.c_str()));
            if (!header_list) return Error{"out of memory"};
        }
        // The option is set on every hop, an empty list included, so an earlier hop's cookie is
        // not sent again. The list lives until this iteration ends, which is after the perform.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        // A chain that has already used up its time fails before the next hop starts.
        if (left.count() <= 0) return Error{failure_text(CURLE_OPERATION_TIMEDOUT, "the request took too long")};
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));

        detail[0] = '\0';
        // Clearing here keeps the bytes of a redirect answer out of the final body.
        transfer.body.clear();
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        // The status stays 0 when no response head arrived.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK) {
            // The head of a final answer arrived: what failed was its body.
            if (request.keep_body && status >= 200 && !is_redirect(status)) {
                HttpResponse response;
                response.status = status;
                response.headers = response_headers(curl);
                response.body_error = transfer.body_too_large
                                          ? "response body larger than " + std::to_string(kMaxBodyBytes) + " bytes"
                                          : failure_text(code, detail);
                return response;
            }
            return Error{failure_text(code, detail)};
        }

        char* location = nullptr;
        // curl resolves the Location header against the current URL. The pointer belongs to the
        // handle, so it is copied into url before the next perform.
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        // A redirect status without a Location header is returned as the final answer.
        if (is_redirect(status) && location) {
            if (redirects == kMaxRedirects)
                return Error{"error following redirect: too many redirects (more than " +
                             std::to_string(kMaxRedirects) + ")"};
            url = location;
            continue;
        }

        HttpResponse response;
        response.status = status;
        response.headers = response_headers(curl);
        // The body is empty here unless keep_body was set, because on_body drops the bytes
        // otherwise.
        response.body = std::move(transfer.body);
        return response;
    }
}

}  // namespace

std::optional<std::string> url_origin(const std::string& url) {
    auto parsed = parse_url(url);
    if (!parsed) return std::nullopt;
    auto scheme = url_part(parsed->get(), CURLUPART_SCHEME);
    auto host = url_part(parsed->get(), CURLUPART_HOST);
    auto port = url_part(parsed->get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return lower(*scheme) + "://" + lower(*host) + ":" + *port;
}

HttpGet curl_http_get(HttpClientSettings settings) {
    // The settings are moved into the closure. Each call builds its own handle and its own
    // Transfer.
    return [settings = std::move(settings)](const HttpRequest& request) { return perform_get(settings, request); };
}

HttpClientSettings default_http_client_settings() {
    HttpClientSettings settings;
#ifdef ORLIX_TEST_CA_FILE
    // ORLIX_TEST_CA_FILE is a build-time macro. When a build defines it, its value becomes the
    // extra CA file.
    settings.extra_ca_file = ORLIX_TEST_CA_FILE;
#endif
    return settings;
}

}  // namespace orlix
