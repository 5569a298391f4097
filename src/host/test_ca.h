#pragma once
// Test builds trust the stand-in platform's test CA in the web views too, so
// the exam site of the stand-in loads over HTTPS. Other builds trust nothing
// beyond the system's roots; this never switches a check off.

#include <QList>
#include <QSslCertificate>
#include <string>

namespace orlix {

// Whether the chain's leaf is signed by the CA certificate in `ca_pem_file`.
bool signed_by_ca(const QList<QSslCertificate>& chain, const std::string& ca_pem_file);

}  // namespace orlix
