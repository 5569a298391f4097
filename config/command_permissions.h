#pragma once
// Which framework commands ("plugin:<name>|<command>") a page may call: the
// plugins' permission manifests, the application's one capability, its
// resolution into an allow-list, and the rule applied to every command message.
// Built once at start-up and only read afterwards.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orlix {

// A label pattern. "*" stands for any run of characters, the empty run
// included; there is no other wildcard. A pattern matches only the whole
// label, case-sensitively. Compiled once so that a check only compares.
class GlobPattern {
public:
    // Fails on an empty pattern and on characters that other glob dialects
    // treat as wildcards ("?", "[", "]", "{", "}", "\"), so that no pattern
    // silently means something other than what it says.
    static Result<GlobPattern> compile(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

private:
    GlobPattern() = default;
    std::string text_;
    // The fixed runs around the stars: one part means no star at all.
    std::vector<std::string> parts_;
};

// The allow and deny lists of a scope, each a list of JSON objects.
struct ScopeLists {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct Permission {
    std::string identifier;  // "allow-set-focus"
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    // Scopes in these manifests belong to the whole plugin.
    std::optional<ScopeLists> scope;
};

struct PermissionSet {
    std::string identifier;  // "default"
    // A member names a permission or set of the same manifest ("allow-open"),
    // or one of another manifest in full ("core:path:default").
    std::vector<std::string> members;
};

struct PermissionManifest {
    std::string name;  // "core:window", "shell"
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;

    const Permission* find_permission(std::string_view identifier) const;
    const PermissionSet* find_set(std::string_view identifier) const;
};

// The 13 manifests: "core", which holds only its default set, then the twelve
// plugins' manifests.
std::vector<PermissionManifest> build_permission_manifests();

// The plugin name used in command keys: "core:window" -> "window",
// "deep-link" -> "deep-link".
std::string plugin_name_of(std::string_view manifest_name);

// The application's only capability.
struct WindowCapability {
    std::string identifier;
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    bool app_pages_only = true;  // no remote address is admitted
    // Grants as "<manifest>:<permission or set>", e.g. "core:window:allow-center".
    std::vector<std::string> permissions;
};

WindowCapability window_capability();

// One grant's admission of one command.
struct AllowEntry {
    std::optional<std::uint64_t> scope_id;
    std::vector<GlobPattern> window_patterns;
    std::vector<GlobPattern> webview_patterns;
    bool app_pages_only = true;
};

// Keyed by "plugin:<name>|<command>", kept sorted.
using CommandAllowList = std::map<std::string, std::vector<AllowEntry>, std::less<>>;

struct ResolvedPermissions {
    std::vector<PermissionManifest> manifests;
    CommandAllowList allowed_commands;
    CommandAllowList denied_commands;
    std::map<std::uint64_t, ScopeLists> command_scopes;
    std::map<std::string, ScopeLists, std::less<>> global_scopes;  // by plugin name
    bool app_commands_have_permissions = false;
};

// Walks the capability's grants through the manifests' sets. Fails on a grant
// naming nothing in the manifests and on a pattern that does not compile.
Result<ResolvedPermissions> resolve_capability(std::vector<PermissionManifest> manifests,
                                               const WindowCapability& capability);

// The manifests and the resolved capability, as start-up needs them. Throws
// std::runtime_error when resolution fails, which ends start-up.
ResolvedPermissions build_command_permissions();

// Where a command message comes from.
struct PageOrigin {
    bool app_page = false;  // served by the framework from the embedded assets
    std::string window_label;
    std::string webview_label;
};

inline constexpr std::string_view kFrameworkCommandPrefix = "plugin:";

// Nothing when the command may run; otherwise the rejection text for the
// page's pending call. Application commands pass untouched unless the
// application's own commands have permissions (they have none).
std::optional<std::string> check_framework_command(const ResolvedPermissions& permissions, std::string_view command,
                                                   const PageOrigin& page);

// Whether the opener plugin may open the address: not denied by, and matched
// by a "url" pattern of, the opener's global scope.
bool opener_scope_allows(const ResolvedPermissions& permissions, std::string_view url);

}  // namespace orlix
