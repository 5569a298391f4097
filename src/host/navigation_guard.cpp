/*
 * Decides the main web view's top-level navigations: the app and asset schemes pass on the scheme
 * alone, before any host is looked at.
 */
#include "navigation_guard.h"

#include <cstdio>

#include "app_config.h"

namespace orlix {

bool main_navigation_guard(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QString::fromUtf8(kAppScheme.data(), kAppScheme.size()) ||
        scheme == QString::fromUtf8(kAssetScheme.data(), kAssetScheme.size()))
        return true;
    const QString host = url.host();
    if (!host.isEmpty() && (host == QString::fromUtf8(kAppHost.data(), kAppHost.size()) || host == "localhost"))
        return true;
    std::fprintf(stderr, "[Orlix] blocked top-level navigation to: %s\n",
                 url.toString(QUrl::FullyEncoded).toUtf8().constData());
    std::fflush(stderr);
    return false;
}

}  // namespace orlix
