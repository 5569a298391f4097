#include "system_switches_clipboard.h"

#include "inventory/powershell_quoting.h"
#include "system_switches_registry.h"
#include "system_switches_scripts.h"

namespace orlix::checks {

// From the known folder, not %LOCALAPPDATA%: the candidate sets the
// environment, and a recursive, forced removal must not follow a path the
// candidate chose.
std::optional<std::string> clipboard_history_folder(Platform& platform) {
    const auto local_app_data = platform.folders().path(platform::KnownFolder::LocalAppData);
    if (!local_app_data || local_app_data->empty()) return std::nullopt;
    return *local_app_data + "\\Microsoft\\Windows\\Clipboard";
}

void clear_clipboard_history(Platform& platform, std::chrono::milliseconds deadline) {
    auto& history = platform.clipboard_history();
    (void)history.clear_history();
    // ClearHistory keeps pinned items; deleting them one by one does not.
    history.delete_every_history_item();
    if (const auto folder = clipboard_history_folder(platform)) {
        (void)platform::run_powershell(platform, clipboard_folder_removal_script(ps_single_quoted(*folder)), deadline);
    }
}

Result<bool> enforce_clipboard_history_off(Platform& platform, std::chrono::milliseconds deadline) {
    // Forbidden by policy: history cannot be on, whatever the user setting.
    if (read_registry_dword(platform, kClipboardHistoryPolicy, deadline) == 0u) return false;
    if (read_registry_dword(platform, kClipboardHistoryEnabled, deadline) != 1u) return false;
    if (auto switched_off = write_clipboard_history_off_tolerating_refusals(platform, deadline); !switched_off)
        return Error{switched_off.error()};
    clear_clipboard_history(platform, deadline);
    return true;
}

}  // namespace orlix::checks
