#pragma once
// The app scheme that serves the embedded front end: registered before the
// application object exists, so pages get a real, secure origin.

#include <QWebEngineUrlSchemeHandler>

#include "app_config.h"
#include "asset_store.h"

namespace orlix {

// Must run before QApplication is created.
void register_app_scheme();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AppSchemeHandler(const EmbeddedAssetStore& assets, std::string policy, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const EmbeddedAssetStore& assets_;
    std::string policy_;
};

struct ServedResponse {
    std::string body;
    std::string mime_type;
};

// What the scheme answers for a path: the file, and for a page the amended
// policy in a meta element at the top of <head>. Nothing when nothing serves.
std::optional<ServedResponse> serve_app_path(const EmbeddedAssetStore& assets, const std::string& policy,
                                             const std::string& path);

}  // namespace orlix
