#include "test_ca.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace orlix {

bool signed_by_ca(const QList<QSslCertificate>& chain, const std::string& ca_pem_file) {
    if (chain.isEmpty()) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(ca_pem_file.c_str(), "r"), &std::fclose);
    if (!file) return false;
    std::unique_ptr<X509, void (*)(X509*)> ca(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!ca) return false;
    const QByteArray der = chain.first().toDer();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<X509, void (*)(X509*)> leaf(d2i_X509(nullptr, &bytes, der.size()), &X509_free);
    if (!leaf) return false;
    EVP_PKEY* key = X509_get0_pubkey(ca.get());
    return key && X509_verify(leaf.get(), key) == 1;
}

}  // namespace orlix
