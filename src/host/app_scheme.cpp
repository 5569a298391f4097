/*
 * Registers the app URL scheme and serves the embedded front end through it. Each GET path is
 * resolved against the asset store. A page is amended with the content policy and its asset
 * hashes, and the resulting policy is placed in a meta element; any other file goes out unchanged.
 */
#include "app_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "csp.h"

namespace orlix {

void register_app_scheme() {
    QWebEngineUrlScheme scheme(QByteArray(kAppScheme.data(), kAppScheme.size()));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // SecureScheme gives the pages a secure context, and CorsEnabled lets them make cross-origin
    // requests to this scheme.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::optional<ServedResponse> serve_app_path(const EmbeddedAssetStore& assets, const std::string& policy,
                                             const std::string& path) {
    // An empty URL path is served as the root "/".
    auto file = resolve_asset(assets, path.empty() ? "/" : path);
    if (!file) return std::nullopt;
    if (!file->is_page) return ServedResponse{std::move(file->body), file->mime_type};
    auto page = amend_page(file->body, policy, assets.hashes_of(file->key));
    return ServedResponse{insert_policy_meta(page.html, page.policy), file->mime_type};
}

AppSchemeHandler::AppSchemeHandler(const EmbeddedAssetStore& assets, std::string policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets), policy_(std::move(policy)) {}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // Only GET is served; any other method is denied before the store is consulted.
    if (job->requestMethod() != "GET") return job->fail(QWebEngineUrlRequestJob::RequestDenied);
    auto response = serve_app_path(assets_, policy_, job->requestUrl().path(QUrl::FullyDecoded).toStdString());
    if (!response) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    // Parenting the buffer to the job ties its lifetime to the request, so it is deleted together
    // with the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(response->body));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(response->mime_type), buffer);
}

}  // namespace orlix
