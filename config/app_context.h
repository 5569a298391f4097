#pragma once
// Everything the host is built from, assembled once at start-up on the
// context thread and never changed afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app_config.h"
#include "asset_store.h"
#include "command_permissions.h"

namespace orlix {

struct AppContext {
    AppConfig config;
    AppPackageInfo package_info;
    std::span<const std::uint8_t> default_window_icon;
    ResolvedPermissions command_permissions;
    std::unique_ptr<EmbeddedAssetStore> assets;
    std::optional<std::vector<std::string_view>> global_api_scripts;
};

AppContext build_app_context(EmbeddedAssetStore assets);
// Body of the context thread: builds the context from the store moved in.
AppContext app_context_thread_body(EmbeddedAssetStore assets);

}  // namespace orlix
