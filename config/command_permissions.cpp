/*
 * Builds the framework permission manifests, resolves the main capability's grants through nested
 * sets into allow and deny lists, and answers at run time whether a page may call a command and
 * whether the opener may open a URL. The lists are keyed by prefix, plugin and command.
 * GrantWalker expands one grant into the distinct permissions it reaches. resolve_capability turns
 * each of their commands into an AllowEntry carrying the capability's compiled window and webview
 * patterns. check_framework_command lets a command through only when an allow entry admits the
 * page and no deny entry does.
 */
#include "command_permissions.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <utility>

namespace orlix {

// ---------------------------------------------------------------------------
// Glob patterns

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
    // Only '*' is supported; the other glob characters are refused rather than taken literally, so
    // a pattern either compiles to literal parts or fails.
    if (pattern.empty()) return Error{"empty pattern"};
    if (pattern.find_first_of("?[]{}\\") != std::string_view::npos)
        return Error{"unsupported wildcard in pattern \"" + std::string(pattern) + "\""};
    GlobPattern compiled;
    compiled.text_ = std::string(pattern);
    std::size_t start = 0;
    // The pattern is split at every star: "oauth-*" gives {"oauth-", ""}, "a*b*c" gives {"a", "b",
    // "c"}, and a pattern without a star gives one part that must match exactly. For the last part
    // star is npos, and substr clamps the length to the rest of the text.
    while (true) {
        const std::size_t star = pattern.find('*', start);
        compiled.parts_.emplace_back(pattern.substr(start, star - start));
        if (star == std::string_view::npos) break;
        start = star + 1;
    }
    return compiled;
}

bool GlobPattern::matches(std::string_view text) const {
    if (parts_.size() == 1) return text == parts_.front();
    const std::string& head = parts_.front();
    const std::string& tail = parts_.back();
    // The length check stops head and tail from sharing characters: "ab*ba" needs at least four
    // characters, so "aba" is refused even though it starts with "ab" and ends with "ba".
    if (text.size() < head.size() + tail.size() || !text.starts_with(head) || !text.ends_with(tail)) return false;
    // The first star may take the shortest run that lets each middle part
    // match; taking the earliest occurrence never loses a match.
    std::string_view middle = text.substr(head.size(), text.size() - head.size() - tail.size());
    for (std::size_t i = 1; i + 1 < parts_.size(); ++i) {
        const std::size_t found = middle.find(parts_[i]);
        if (found == std::string_view::npos) return false;
        // Each later part is searched only after the previous one, which keeps the parts in
        // pattern order.
        middle.remove_prefix(found + parts_[i].size());
    }
    return true;
}

// ---------------------------------------------------------------------------
// Manifests

const Permission* PermissionManifest::find_permission(std::string_view identifier) const {
    // The first permission with the identifier is returned; the pointer stays valid only while the
    // permissions vector is not changed.
    auto it = std::find_if(permissions.begin(), permissions.end(),
                           [&](const Permission& p) { return p.identifier == identifier; });
    return it == permissions.end() ? nullptr : &*it;
}

const PermissionSet* PermissionManifest::find_set(std::string_view identifier) const {
    auto it = std::find_if(sets.begin(), sets.end(), [&](const PermissionSet& s) { return s.identifier == identifier; });
    return it == sets.end() ? nullptr : &*it;
}

namespace {

using Names = std::initializer_list<std::string_view>;

constexpr std::string_view kCorePrefix = "core:";

// Turns command names into identifier form: "set_always_on_top" becomes "set-always-on-top", and
// its allow permission "allow-set-always-on-top".
std::string hyphenated(std::string_view command) {
    std::string name(command);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::string allow_name(std::string_view command) { return "allow-" + hyphenated(command); }

// A plugin manifest: an allow and a deny permission per command, and the
// default set drawn from the named commands.
PermissionManifest plugin_manifest(std::string_view name, Names commands, Names default_commands) {
    // Each command gets an allow and a deny permission with no scope. Default members are stored
    // unqualified and are qualified later with the manifest name. A default command missing from
    // the command list makes resolution fail as an unknown permission.
    PermissionManifest manifest{.name = std::string(name), .permissions = {}, .sets = {}};
    for (std::string_view command : commands) {
        manifest.permissions.push_back(
            {.identifier = allow_name(command), .allowed_commands = {std::string(command)}, .denied_commands = {},
             .scope = std::nullopt});
        manifest.permissions.push_back(
            {.identifier = "deny-" + hyphenated(command), .allowed_commands = {},
             .denied_commands = {std::string(command)}, .scope = std::nullopt});
    }
    PermissionSet defaults{.identifier = "default", .members = {}};
    for (std::string_view command : default_commands) defaults.members.push_back(allow_name(command));
    manifest.sets.push_back(std::move(defaults));
    return manifest;
}

PermissionManifest core_manifest() {
    // Has no permissions of its own. Its default set names other manifests' default sets by full
    // name, such as "core:path:default", which the walker splits at the last colon into manifest
    // "core:path" and identifier "default".
    return {.name = "core",
            .permissions = {},
            .sets = {{.identifier = "default",
                      .members = {"core:path:default", "core:event:default", "core:window:default",
                                  "core:webview:default", "core:app:default", "core:image:default",
                                  "core:resources:default", "core:menu:default", "core:tray:default"}}}};
}

PermissionManifest app_manifest() {
    return plugin_manifest("core:app",
                           {"version", "name", "runtime_version", "identifier", "bundle_type", "app_show", "app_hide",
                            "default_window_icon", "set_app_theme", "set_dock_visibility", "register_listener",
                            "remove_listener", "fetch_data_store_identifiers", "remove_data_store"},
                           {"version", "name", "runtime_version", "identifier", "bundle_type", "register_listener",
                            "remove_listener"});
}

PermissionManifest event_manifest() {
    return plugin_manifest("core:event", {"listen", "unlisten", "emit", "emit_to"},
                           {"listen", "unlisten", "emit", "emit_to"});
}

PermissionManifest image_manifest() {
    return plugin_manifest("core:image", {"new", "from_bytes", "from_path", "rgba", "size"},
                           {"new", "from_bytes", "from_path", "rgba", "size"});
}

PermissionManifest menu_manifest() {
    const Names commands = {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
                                "popup", "create_default", "set_as_app_menu", "set_as_window_menu", "text",
                                "set_text", "is_enabled", "set_enabled", "set_accelerator",
                                "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
                                "set_checked", "set_icon"};
    return plugin_manifest("core:menu", commands, commands);
}

PermissionManifest path_manifest() {
    const Names commands = {"resolve_directory", "resolve", "normalize", "join",
                                "dirname", "extname", "basename", "is_absolute"};
    return plugin_manifest("core:path", commands, commands);
}

PermissionManifest resources_manifest() { return plugin_manifest("core:resources", {"close"}, {"close"}); }

PermissionManifest tray_manifest() {
    const Names commands = {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                                "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                                "set_show_menu_on_left_click"};
    return plugin_manifest("core:tray", commands, commands);
}

PermissionManifest webview_manifest() {
    // By default only the listing, position, size and devtools toggle commands are granted;
    // creating and changing webviews needs a grant by name.
    return plugin_manifest("core:webview",
                           {"get_all_webviews", "create_webview", "create_webview_window", "webview_position",
                            "webview_size", "set_webview_position", "set_webview_size", "set_webview_focus",
                            "set_webview_zoom", "set_webview_background_color", "set_webview_auto_resize",
                            "webview_close", "webview_show", "webview_hide", "reparent", "print",
                            "clear_all_browsing_data", "internal_toggle_devtools"},
                           {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
}

PermissionManifest window_manifest() {
    return plugin_manifest(
        "core:window",
        {// queries
         "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
         "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
         "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top", "title",
         "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
         "internal_toggle_maximize",
         // changes
         "create", "center", "request_user_attention", "set_resizable", "set_maximizable", "set_minimizable",
         "set_closable", "set_title", "maximize", "unmaximize", "toggle_maximize", "minimize", "unminimize", "show",
         "hide", "close", "destroy", "set_decorations", "set_shadow", "set_effects", "set_always_on_top",
         "set_always_on_bottom", "set_visible_on_all_workspaces", "set_content_protected", "set_size",
         "set_min_size", "set_max_size", "set_size_constraints", "set_position", "set_fullscreen",
         "set_simple_fullscreen", "set_focus", "set_focusable", "set_enabled", "set_skip_taskbar",
         "set_cursor_grab", "set_cursor_visible", "set_cursor_icon", "set_cursor_position",
         "set_ignore_cursor_events", "start_dragging", "start_resize_dragging", "set_progress_bar",
         "set_badge_count", "set_badge_label", "set_overlay_icon", "set_icon", "set_title_bar_style", "set_theme",
         "set_background_color"},
        {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
         "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
         "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top", "title",
         "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
         "internal_toggle_maximize"});
}

PermissionManifest deep_link_manifest() {
    return plugin_manifest("deep-link", {"get_current", "register", "unregister", "is_registered"}, {"get_current"});
}

PermissionManifest opener_manifest() {
    PermissionManifest manifest =
        plugin_manifest("opener", {"open_url", "open_path", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"});
    // Names no command: it only widens the opener's address scope.
    ScopeLists urls;
    // Scope entries are JSON objects with a "url" glob; opener_scope_allows reads them through the
    // "opener" key of the global scopes.
    for (std::string_view pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
        urls.allow.push_back(nlohmann::json{{"url", pattern}});
    manifest.permissions.push_back({.identifier = "allow-default-urls", .allowed_commands = {}, .denied_commands = {},
                                    .scope = std::move(urls)});
    // sets.front() is the default set, the only set plugin_manifest creates, so granting
    // "opener:default" also reaches this scope.
    manifest.sets.front().members.push_back("allow-default-urls");
    return manifest;
}

PermissionManifest shell_manifest() {
    // Only open is in the shell default set; the capability grants execute by name as well.
    return plugin_manifest("shell", {"execute", "spawn", "stdin_write", "kill", "open"}, {"open"});
}

}  // namespace

// find_manifest returns the first manifest with a given name, so a later duplicate name would
// never be reached. Every grant and set member has to name one of these manifests.
std::vector<PermissionManifest> build_permission_manifests() {
    std::vector<PermissionManifest> manifests;
    manifests.push_back(core_manifest());
    manifests.push_back(app_manifest());
    manifests.push_back(event_manifest());
    manifests.push_back(image_manifest());
    manifests.push_back(menu_manifest());
    manifests.push_back(path_manifest());
    manifests.push_back(resources_manifest());
    manifests.push_back(tray_manifest());
    manifests.push_back(webview_manifest());
    manifests.push_back(window_manifest());
    manifests.push_back(deep_link_manifest());
    manifests.push_back(opener_manifest());
    manifests.push_back(shell_manifest());
    return manifests;
}

// "core:window" becomes "window", while plugin manifests such as "deep-link" keep their name; the
// result keys both command_key and global_scopes.
std::string plugin_name_of(std::string_view manifest_name) {
    if (manifest_name.starts_with(kCorePrefix)) manifest_name.remove_prefix(kCorePrefix.size());
    return std::string(manifest_name);
}

// ---------------------------------------------------------------------------
// The capability

WindowCapability window_capability() {
    // Windows named "exam-overlay" or "main" match exactly, and any label beginning "oauth-"
    // matches by prefix. No webview patterns are given, so only window labels decide, and only for
    // app pages.
    return {.identifier = "main-capability",
            .window_patterns = {"exam-overlay", "main", "oauth-*"},
            .webview_patterns = {},
            .app_pages_only = true,
            .permissions = {
                "core:default",
                // Already inside the core default set; granted again by name
                // because the pages rely on them.
                "core:event:default",
                "core:window:allow-current-monitor",
                "core:window:allow-center",
                "core:window:allow-maximize",
                "core:window:allow-set-always-on-top",
                "core:window:allow-set-content-protected",
                "core:window:allow-set-decorations",
                "core:window:allow-set-focus",
                "core:window:allow-set-fullscreen",
                "core:window:allow-set-position",
                "core:window:allow-set-resizable",
                "core:window:allow-set-size",
                "core:webview:allow-create-webview",
                "core:webview:allow-create-webview-window",
                "core:webview:allow-set-webview-position",
                "core:webview:allow-set-webview-size",
                "shell:default",
                "shell:allow-execute",
                "opener:default",
                "deep-link:default",
            }};
}

// ---------------------------------------------------------------------------
// Resolution

namespace {

struct ReachedPermission {
    const PermissionManifest* manifest;
    const Permission* permission;
};

// Expands one grant at a time. reached_ and visited_sets_ are cleared at the start of each walk,
// and reached_ is moved out at its end, so deduplication holds within a grant but not across
// grants.
class GrantWalker {
public:
    explicit GrantWalker(const std::vector<PermissionManifest>& manifests) : manifests_(manifests) {}

    // Every permission a grant reaches, each once, in the order of the sets.
    Result<std::vector<ReachedPermission>> walk(std::string_view grant) {
        reached_.clear();
        visited_sets_.clear();
        if (auto status = visit(grant, 0); !status) return Error{status.error()};
        return std::move(reached_);
    }

private:
    // Bounds set nesting: "core:default" is visited at depth 0, "core:window:default" at 1 and its
    // "core:window:allow-title" at 2, well inside the limit.
    static constexpr int kMaxDepth = 8;

    const PermissionManifest* find_manifest(std::string_view name) const {
        for (const auto& manifest : manifests_)
            if (manifest.name == name) return &manifest;
        return nullptr;
    }

    Status visit(std::string_view qualified, int depth) {
        if (depth > kMaxDepth) return Error{"permission sets nest too deeply at \"" + std::string(qualified) + "\""};
        // The last colon separates the identifier because manifest names themselves contain
        // colons, as in "core:window:allow-center".
        const std::size_t colon = qualified.rfind(':');
        if (colon == std::string_view::npos) return Error{"unqualified permission \"" + std::string(qualified) + "\""};
        const PermissionManifest* manifest = find_manifest(qualified.substr(0, colon));
        if (!manifest) return Error{"no manifest for permission \"" + std::string(qualified) + "\""};
        const std::string_view identifier = qualified.substr(colon + 1);

        // Permissions are looked up before sets, so a set sharing a permission's identifier is
        // never reached. Each permission is added once, compared by address.
        if (const Permission* permission = manifest->find_permission(identifier)) {
            const bool seen = std::any_of(reached_.begin(), reached_.end(),
                                          [&](const ReachedPermission& r) { return r.permission == permission; });
            if (!seen) reached_.push_back({manifest, permission});
            return ok_status();
        }
        const PermissionSet* set = manifest->find_set(identifier);
        if (!set) return Error{"unknown permission \"" + std::string(qualified) + "\""};
        // A set already expanded in this walk is skipped, which also ends any cycle between sets
        // before the depth limit is hit.
        if (!visited_sets_.insert(set).second) return ok_status();
        for (const std::string& member : set->members) {
            // An unqualified member belongs to the set's own manifest: "allow-version" inside the
            // default set of "core:app" becomes "core:app:allow-version".
            const std::string member_name =
                member.find(':') == std::string::npos ? manifest->name + ":" + member : member;
            // The first failing member aborts the whole walk with its error.
            if (auto status = visit(member_name, depth + 1); !status) return status;
        }
        return ok_status();
    }

    const std::vector<PermissionManifest>& manifests_;
    std::vector<ReachedPermission> reached_;
    std::set<const PermissionSet*> visited_sets_;
};

// Stops at the first pattern that does not compile and returns its error.
Result<std::vector<GlobPattern>> compile_all(const std::vector<std::string>& patterns) {
    std::vector<GlobPattern> compiled;
    for (const std::string& pattern : patterns) {
        auto glob = GlobPattern::compile(pattern);
        if (!glob) return Error{glob.error()};
        compiled.push_back(std::move(*glob));
    }
    return compiled;
}

// Each entry keeps its own compiled patterns.
Result<AllowEntry> make_entry(const WindowCapability& capability) {
    // Called once per command, so each entry compiles and owns its own copy of the capability's
    // patterns; scope_id stays unset.
    auto windows = compile_all(capability.window_patterns);
    if (!windows) return Error{windows.error()};
    auto webviews = compile_all(capability.webview_patterns);
    if (!webviews) return Error{webviews.error()};
    return AllowEntry{.scope_id = std::nullopt,
                      .window_patterns = std::move(*windows),
                      .webview_patterns = std::move(*webviews),
                      .app_pages_only = capability.app_pages_only};
}

// Joins the framework prefix, the plugin name and the command with "|", so "set_size" under
// "core:window" is keyed as the prefix followed by "window|set_size".
std::string command_key(const PermissionManifest& manifest, std::string_view command) {
    return std::string(kFrameworkCommandPrefix) + plugin_name_of(manifest.name) + "|" + std::string(command);
}

}  // namespace

Result<ResolvedPermissions> resolve_capability(std::vector<PermissionManifest> manifests,
                                               const WindowCapability& capability) {
    ResolvedPermissions resolved;
    // The manifests are moved into the result before walking. The manifest and permission pointers
    // the walker returns therefore point into the vector the result keeps, which is not changed
    // during the loop.
    resolved.manifests = std::move(manifests);
    GrantWalker walker(resolved.manifests);

    // Grants are resolved in order, and each one appends its own entries. A permission reached by
    // two grants, such as the event commands through "core:default" and "core:event:default", ends
    // up with two entries under the same key.
    for (const std::string& grant : capability.permissions) {
        auto reached = walker.walk(grant);
        if (!reached) return Error{reached.error()};
        for (const auto& [manifest, permission] : *reached) {
            for (const std::string& command : permission->allowed_commands) {
                auto entry = make_entry(capability);
                if (!entry) return Error{entry.error()};
                resolved.allowed_commands[command_key(*manifest, command)].push_back(std::move(*entry));
            }
            for (const std::string& command : permission->denied_commands) {
                auto entry = make_entry(capability);
                if (!entry) return Error{entry.error()};
                resolved.denied_commands[command_key(*manifest, command)].push_back(std::move(*entry));
            }
            // A scoped permission adds its allow and deny lists to its plugin's global scope,
            // keyed by plugin name, such as "opener".
            if (permission->scope) {
                ScopeLists& scope = resolved.global_scopes[plugin_name_of(manifest->name)];
                scope.allow.insert(scope.allow.end(), permission->scope->allow.begin(), permission->scope->allow.end());
                scope.deny.insert(scope.deny.end(), permission->scope->deny.begin(), permission->scope->deny.end());
            }
        }
    }
    return resolved;
}

ResolvedPermissions build_command_permissions() {
    auto resolved = resolve_capability(build_permission_manifests(), window_capability());
    // Any unknown permission, bad pattern or too deep nesting makes start-up throw here.
    if (!resolved) throw std::runtime_error("framework command permissions: " + resolved.error());
    return std::move(*resolved);
}

// ---------------------------------------------------------------------------
// The rule

namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const GlobPattern& p) { return p.matches(label); });
}

bool admits(const AllowEntry& entry, const PageOrigin& page) {
    // No entry names a remote address, so a page from elsewhere is never admitted.
    if (!page.app_page) return false;
    // A page is admitted when its webview label or its window label matches; with no webview
    // patterns, only the window label can.
    return any_matches(entry.webview_patterns, page.webview_label) ||
           any_matches(entry.window_patterns, page.window_label);
}

bool list_admits(const CommandAllowList& list, std::string_view command, const PageOrigin& page) {
    auto it = list.find(command);
    // A command with no entry in the list is not admitted by it, so an unlisted command is refused
    // by the allow list and never denied.
    if (it == list.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const AllowEntry& e) { return admits(e, page); });
}

}  // namespace

std::optional<std::string> check_framework_command(const ResolvedPermissions& permissions, std::string_view command,
                                                   const PageOrigin& page) {
    // Commands without the framework prefix are let through unchecked unless app commands are set
    // to carry permissions. A result of nullopt means allowed; any text is the refusal message.
    if (!command.starts_with(kFrameworkCommandPrefix) && !permissions.app_commands_have_permissions)
        return std::nullopt;
    // Deny wins over allow. An "oauth-login" window on an app page may call the key for window
    // set_size, because an allow entry matches "oauth-*" and no granted permission denies it. The
    // same call from a remote page is admitted by no entry and is refused.
    if (!list_admits(permissions.denied_commands, command, page) &&
        list_admits(permissions.allowed_commands, command, page))
        return std::nullopt;
    return "Command " + std::string(command) + " not allowed by ACL";
}

namespace {

bool url_listed(const std::vector<nlohmann::json>& entries, std::string_view url) {
    for (const nlohmann::json& entry : entries) {
        auto it = entry.find("url");
        // Entries without a string "url" are skipped. Each pattern is compiled on every call, and
        // one that fails to compile matches nothing.
        if (it == entry.end() || !it->is_string()) continue;
        auto pattern = GlobPattern::compile(it->get_ref<const std::string&>());
        if (pattern && pattern->matches(url)) return true;
    }
    return false;
}

}  // namespace

bool opener_scope_allows(const ResolvedPermissions& permissions, std::string_view url) {
    auto it = permissions.global_scopes.find("opener");
    if (it == permissions.global_scopes.end()) return false;
    return !url_listed(it->second.deny, url) && url_listed(it->second.allow, url);
}

}  // namespace orlix
