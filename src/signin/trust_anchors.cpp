/*
 * Builds a new X509_STORE for each TLS handshake. bundle_certificates parses each CA bundle once
 * per path and caches it in a process-wide map behind a mutex. install_trust_store adds those
 * cached certificates, a hashed-folder lookup and the extra CA file (read again at every call),
 * then hands the store to the SSL_CTX.
 */
#include "trust_anchors.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orlix {
namespace {

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;
struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An unreadable file gives an empty list. Reading stops at the first PEM block that does not
// parse, keeping the certificates read before it.
std::vector<Certificate> read_pem_certificates(const std::string& path) {
    std::vector<Certificate> certificates;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file) return certificates;
    while (X509* cert = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) certificates.emplace_back(cert);
    return certificates;
}

// The bundle's certificates, kept for the life of the process like the other
// process-wide state.
const std::vector<Certificate>& bundle_certificates(const std::string& path) {
    static std::mutex mutex;
    // Entries are never removed, and an unreadable bundle is cached as empty, so it is not read
    // again.
    static std::map<std::string, std::vector<Certificate>> parsed;
    std::lock_guard lock(mutex);
    auto found = parsed.find(path);
    // Returning a reference is sound because std::map nodes do not move and no entry is ever
    // erased.
    if (found == parsed.end()) found = parsed.emplace(path, read_pem_certificates(path)).first;
    return found->second;
}

}  // namespace

Status install_trust_store(SSL_CTX* context, const TrustLocations& locations) {
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    if (!store) return Error{"out of memory"};
    if (!locations.ca_file.empty()) {
        // X509_STORE_add_cert takes its own reference, so the cached certificates stay owned by
        // the map after this store is freed.
        for (const auto& cert : bundle_certificates(locations.ca_file)) X509_STORE_add_cert(store.get(), cert.get());
    }
    if (!locations.ca_path.empty()) {
        // The lookup loads certificates from the folder by subject hash during verification, not
        // here.
        X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
        if (lookup) X509_LOOKUP_add_dir(lookup, locations.ca_path.c_str(), X509_FILETYPE_PEM);
    }
    if (!locations.extra_ca.empty()) {
        int added = 0;
        for (const auto& cert : read_pem_certificates(locations.extra_ca))
            if (X509_STORE_add_cert(store.get(), cert.get()) == 1) ++added;
        // A missing, empty or unparsable extra file fails the handshake instead of quietly
        // trusting only the system anchors.
        if (added == 0) return Error{"no certificate in " + locations.extra_ca};
    }
    // The store is released only on success: on the earlier error returns the unique_ptr frees it.
    SSL_CTX_set_cert_store(context, store.release());  // the context owns it now
    return ok_status();
}

}  // namespace orlix
