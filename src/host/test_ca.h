#pragma once
// Test builds trust the stand-in platform's test CA in the web views too, so
// the exam site of the stand-in loads over HTTPS. Other builds trust nothing
// beyond the system's roots; this never switches a check off.

#include <QList>
#include <QSslCertificate>
#include <string>

class QWebEnginePage;

namespace orlix {

// Whether the chain's leaf is signed by the CA certificate in `ca_pem_file`.
bool signed_by_ca(const QList<QSslCertificate>& chain, const std::string& ca_pem_file);

// Decides the certificate errors of the web view `view_label`: a chain signed
// by the CA in `ca_pem_file` is accepted, and the first acceptance is logged
// once for the view (Chromium remembers an accepted host for the session and
// logs its own failed verifications); any other is rejected.
void accept_test_ca_certificates(QWebEnginePage* page, const std::string& view_label, const std::string& ca_pem_file);

}  // namespace orlix
