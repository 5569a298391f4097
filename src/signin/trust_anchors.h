#pragma once
// The certificate store of each TLS handshake of the sign-in client. OpenSSL
// takes tens of milliseconds to parse the system's CA bundle, and the sign-in
// polls once a second, each poll on a new client: the bundle is parsed once
// per process, and each handshake gets a store of its own built from the
// parsed certificates, so that verification is the same as curl's own.

#include <string>

#include "core/result.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace orlix {

struct TrustLocations {
    std::string ca_file;   // curl's default bundle, or empty
    std::string ca_path;   // curl's default hashed folder, or empty
    std::string extra_ca;  // a PEM file trusted besides them, or empty
};

// Puts into the handshake's context a new store with the anchors of
// `ca_file` (parsed once per file name and process), a lookup in `ca_path`,
// and the certificates of `extra_ca`, read at every call. Fails when
// `extra_ca` holds no certificate.
Status install_trust_store(SSL_CTX* context, const TrustLocations& locations);

}  // namespace orlix
