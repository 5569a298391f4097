/*
 * Checks a certificate chain against one CA read from a PEM file and uses that check to settle a
 * page's certificate errors; only the leaf's signature, by the CA's public key, decides.
 */
#include "test_ca.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <cstdio>
#include <memory>
#include <utility>

namespace orlix {

bool signed_by_ca(const QList<QSslCertificate>& chain, const std::string& ca_pem_file) {
    if (chain.isEmpty()) return false;
    // The file is read again on each check, so a missing or unreadable file means a rejection.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(ca_pem_file.c_str(), "r"), &std::fclose);
    if (!file) return false;
    std::unique_ptr<X509, void (*)(X509*)> ca(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!ca) return false;
    const QByteArray der = chain.first().toDer();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<X509, void (*)(X509*)> leaf(d2i_X509(nullptr, &bytes, der.size()), &X509_free);
    if (!leaf) return false;
    EVP_PKEY* key = X509_get0_pubkey(ca.get());
    // X509_verify gives 1 only for a good signature; 0 and negative errors both count as not
    // signed.
    return key && X509_verify(leaf.get(), key) == 1;
}

void accept_test_ca_certificates(QWebEnginePage* page, const std::string& view_label, const std::string& ca_pem_file) {
    // Shared by every call of this page's handler, so the log line appears at most once per page.
    auto logged = std::make_shared<bool>(false);
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [view_label, ca_pem_file, logged](const QWebEngineCertificateError& error) {
                         auto deferred = error;
                         if (!signed_by_ca(error.certificateChain(), ca_pem_file)) return deferred.rejectCertificate();
                         deferred.acceptCertificate();
                         // exchange sets the flag and returns its old value, so from the second
                         // acceptance on the handler returns before logging.
                         if (std::exchange(*logged, true)) return;
                         std::fprintf(stderr,
                                      "[Orlix] web view %s: accepted the certificate of %s, signed by the test CA "
                                      "(test build)\n",
                                      view_label.c_str(), error.url().authority().toStdString().c_str());
                         std::fflush(stderr);
                     });
}

}  // namespace orlix
