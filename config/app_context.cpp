/*
 * Assembles the AppContext from the config, the package info, the window icon, the resolved
 * command permissions and the moved-in asset store, which a unique_ptr then owns.
 */
#include "app_context.h"

#include "global_api_scripts.h"
#include "window_icon.h"

namespace orlix {

AppContext build_app_context(EmbeddedAssetStore assets) {
    AppContext context{
        .config = build_app_config(),
        .package_info = build_package_info(),
        .default_window_icon = default_window_icon_rgba(),
        .command_permissions = build_command_permissions(),
        .assets = std::make_unique<EmbeddedAssetStore>(std::move(assets)),
        .global_api_scripts = std::nullopt,
    };
    // The global API scripts are listed only when the config enables the global API; otherwise the
    // optional stays empty.
    if (context.config.global_api) {
        auto scripts = global_api_scripts();
        context.global_api_scripts.emplace(scripts.begin(), scripts.end());
    }
    return context;
}

AppContext app_context_thread_body(EmbeddedAssetStore assets) { return build_app_context(std::move(assets)); }

}  // namespace orlix
