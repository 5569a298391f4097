/*
 * Tests the command permission model that decides which framework commands a web page may send. It
 * covers the data built from thirteen permission manifests, the allow list resolved from a window
 * capability, and the check that accepts or rejects a command for a page origin. It also covers
 * the glob patterns for window labels and the opener plugin's URL scope. permissions() resolves
 * the shared tables once, while the resolution tests start from window_capability() and
 * build_permission_manifests() and resolve an altered capability of their own.
 * check_framework_command returns nothing when a command may run and the ACL rejection text
 * otherwise, and the case tables pass main, overlay and exam-site origins, near-miss names and
 * label variants through it.
 */
#include "command_permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace orlix {
namespace {

// A function-local static, built on first use, so every parameterised case reads one resolution
// instead of rebuilding all manifests per case.
const ResolvedPermissions& permissions() {
    static const ResolvedPermissions built = build_command_permissions();
    return built;
}

// The origins the cases reuse: two app pages in the main window that differ only by web-view
// label, and a page that is not an app page.
const PageOrigin kMainPage{.app_page = true, .window_label = "main", .webview_label = "main"};
const PageOrigin kOverlayPage{.app_page = true, .window_label = "main", .webview_label = "exam-overlay"};
const PageOrigin kExamSite{.app_page = false, .window_label = "main", .webview_label = "exam-content"};

// The exact refusal text; cases compare it whole, so the check's wording must match it character
// for character.
std::string rejection(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

// Strips the plugin:<name>| prefix from allow-list keys, so plugin:shell|open gives open. The
// results come in the order the allow list iterates, which the app test expects to be byte order.
std::vector<std::string> commands_of(std::string_view plugin) {
    const std::string prefix = "plugin:" + std::string(plugin) + "|";
    std::vector<std::string> commands;
    for (const auto& [key, _] : permissions().allowed_commands)
        if (key.starts_with(prefix)) commands.push_back(key.substr(prefix.size()));
    return commands;
}

// --- the data -------------------------------------------------------------

TEST(CommandPermissionsData, ThirteenManifestsWith343Permissions) {
    const auto& manifests = permissions().manifests;
    ASSERT_EQ(manifests.size(), 13u);
    // Sums permissions over all manifests, allow and deny entries alike.
    const std::size_t total = std::accumulate(manifests.begin(), manifests.end(), std::size_t{0},
                                              [](std::size_t n, const auto& m) { return n + m.permissions.size(); });
    EXPECT_EQ(total, 343u);

    // The first manifest, core, holds no permissions of its own, only one set naming the default
    // set of each other core manifest.
    const PermissionManifest& core = manifests.front();
    EXPECT_EQ(core.name, "core");
    EXPECT_TRUE(core.permissions.empty());
    ASSERT_EQ(core.sets.size(), 1u);
    EXPECT_EQ(core.sets.front().members,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
}

// Expected shape of one manifest: how many commands it has, each with an allow and a deny
// permission, and how many members its default set names.
struct ManifestShape {
    const char* name;
    std::size_t commands;
    std::size_t default_members;
};

class ManifestShapes : public ::testing::TestWithParam<ManifestShape> {};

// A permission allowing exactly one command must be named allow- plus that command with
// underscores turned to hyphens, so set_always_on_top gives allow-set-always-on-top. Its deny-
// twin must exist; substr(6) drops the six characters of allow-.
TEST_P(ManifestShapes, AllowAndDenyPerCommandAndDefaultSet) {
    const auto& shape = GetParam();
    const auto& manifests = permissions().manifests;
    auto it = std::find_if(manifests.begin(), manifests.end(), [&](const auto& m) { return m.name == shape.name; });
    ASSERT_NE(it, manifests.end());
    std::size_t allows = 0, denies = 0;
    for (const auto& p : it->permissions) {
        if (p.allowed_commands.size() == 1) {
            ++allows;
            std::string expected = "allow-" + p.allowed_commands.front();
            std::replace(expected.begin(), expected.end(), '_', '-');
            EXPECT_EQ(p.identifier, expected);
            std::string twin = "deny-" + expected.substr(6);
            EXPECT_NE(it->find_permission(twin), nullptr) << twin;
        }
        // Permissions denying one command are only counted, and both counts must equal the command
        // count, so a command with just one of the pair fails the test.
        if (p.denied_commands.size() == 1) ++denies;
    }
    EXPECT_EQ(allows, shape.commands);
    EXPECT_EQ(denies, shape.commands);
    ASSERT_NE(it->find_set("default"), nullptr);
    EXPECT_EQ(it->find_set("default")->members.size(), shape.default_members);
}

// In most rows the default set is as large as the command count; app, webview, window, deep-link
// and shell name fewer default members than they have commands.
INSTANTIATE_TEST_SUITE_P(Manifests, ManifestShapes,
                         ::testing::Values(ManifestShape{"core:app", 14, 7}, ManifestShape{"core:event", 4, 4},
                                           ManifestShape{"core:image", 5, 5}, ManifestShape{"core:menu", 22, 22},
                                           ManifestShape{"core:path", 8, 8}, ManifestShape{"core:resources", 1, 1},
                                           ManifestShape{"core:tray", 11, 11}, ManifestShape{"core:webview", 18, 4},
                                           ManifestShape{"core:window", 76, 26}, ManifestShape{"deep-link", 4, 1},
                                           ManifestShape{"opener", 3, 3}, ManifestShape{"shell", 5, 1}));

TEST(CommandPermissionsData, OpenerDefaultUrlsHasNoDenyTwin) {
    const auto& manifests = permissions().manifests;
    auto opener = std::find_if(manifests.begin(), manifests.end(), [](const auto& m) { return m.name == "opener"; });
    ASSERT_NE(opener, manifests.end());
    const Permission* urls = opener->find_permission("allow-default-urls");
    ASSERT_NE(urls, nullptr);
    // It allows no command, so the shape test does not count it and no deny twin is looked for.
    EXPECT_TRUE(urls->allowed_commands.empty());
    EXPECT_EQ(opener->find_permission("deny-default-urls"), nullptr);
}

TEST(CommandPermissionsData, AllowListHas107KeysAnd112LikeEntries) {
    const auto& list = permissions().allowed_commands;
    EXPECT_EQ(list.size(), 107u);
    std::size_t entries = 0;
    std::vector<std::string> doubled;
    // The 107 keys hold 112 entries because five keys carry two each. Every entry admits app pages
    // only, in windows matched by the same three label patterns, with no scope and no web-view
    // patterns.
    for (const auto& [key, values] : list) {
        entries += values.size();
        if (values.size() == 2) doubled.push_back(key);
        for (const AllowEntry& entry : values) {
            EXPECT_FALSE(entry.scope_id.has_value()) << key;
            EXPECT_TRUE(entry.webview_patterns.empty()) << key;
            EXPECT_TRUE(entry.app_pages_only) << key;
            ASSERT_EQ(entry.window_patterns.size(), 3u) << key;
            EXPECT_EQ(entry.window_patterns[0].text(), "exam-overlay");
            EXPECT_EQ(entry.window_patterns[1].text(), "main");
            EXPECT_EQ(entry.window_patterns[2].text(), "oauth-*");
        }
    }
    EXPECT_EQ(entries, 112u);
    EXPECT_EQ(doubled, (std::vector<std::string>{"plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen",
                                                 "plugin:event|unlisten", "plugin:window|current_monitor"}));
}

TEST(CommandPermissionsData, KeysPerPlugin) {
    std::map<std::string, std::size_t> per_plugin;
    for (const auto& [key, _] : permissions().allowed_commands) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        // The plugin name is the text between plugin:, seven characters, and the first bar, so
        // plugin:deep-link|get_current gives deep-link; the counts below sum to 107.
        per_plugin[key.substr(7, key.find('|') - 7)]++;
    }
    EXPECT_EQ(per_plugin, (std::map<std::string, std::size_t>{{"app", 7},    {"deep-link", 1}, {"event", 4},
                                                              {"image", 5},  {"menu", 22},     {"opener", 2},
                                                              {"path", 8},   {"resources", 1}, {"shell", 2},
                                                              {"tray", 11}, {"webview", 8},   {"window", 36}}));
}

TEST(CommandPermissionsData, AppKeysInByteOrder) {
    EXPECT_EQ(commands_of("app"), (std::vector<std::string>{"bundle_type", "identifier", "name", "register_listener",
                                                  "remove_listener", "runtime_version", "version"}));
}

TEST(CommandPermissionsData, GrantedWindowWebviewAndPluginCommands) {
    // Commands of these plugins that are absent here, such as close, hide, set_title, spawn and
    // open_path, are the ones the OutsideTheList cases expect to be refused.
    EXPECT_EQ(commands_of("window"),
              (std::vector<std::string>{
                  "available_monitors", "center", "current_monitor", "cursor_position", "get_all_windows",
                  "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                  "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                  "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "scale_factor", "set_always_on_top",
                  "set_content_protected", "set_decorations", "set_focus", "set_fullscreen", "set_position",
                  "set_resizable", "set_size", "theme", "title"}));
    EXPECT_EQ(commands_of("webview"),
              (std::vector<std::string>{"create_webview", "create_webview_window", "get_all_webviews",
                                        "internal_toggle_devtools", "set_webview_position", "set_webview_size",
                                        "webview_position", "webview_size"}));
    EXPECT_EQ(commands_of("shell"), (std::vector<std::string>{"execute", "open"}));
    EXPECT_EQ(commands_of("opener"), (std::vector<std::string>{"open_url", "reveal_item_in_dir"}));
    EXPECT_EQ(commands_of("deep-link"), (std::vector<std::string>{"get_current"}));
}

TEST(CommandPermissionsData, ExtrasHoldOnlyTheOpenerUrlScope) {
    const auto& p = permissions();
    // Apart from the allow list, the resolved tables hold only the opener's global scope of four
    // URL patterns, with no deny list; the application-command cases further down pass even for
    // the exam site.
    EXPECT_TRUE(p.denied_commands.empty());
    EXPECT_TRUE(p.command_scopes.empty());
    EXPECT_FALSE(p.app_commands_have_permissions);
    ASSERT_EQ(p.global_scopes.size(), 1u);
    const ScopeLists& opener = p.global_scopes.at("opener");
    EXPECT_EQ(opener.allow, (std::vector<nlohmann::json>{{{"url", "mailto:*"}},
                                                         {{"url", "tel:*"}},
                                                         {{"url", "http://*"}},
                                                         {{"url", "https://*"}}}));
    EXPECT_TRUE(opener.deny.empty());
}

// --- the rule ---------------------------------------------------------------

struct CommandCase {
    // One rule case: the full command key, the origin it comes from, and whether
    // check_framework_command must let it through.
    const char* command;
    PageOrigin page;
    bool allowed;
};

class CommandRule : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandRule, AllowsOrRejectsWithAclText) {
    const auto& c = GetParam();
    const auto outcome = check_framework_command(permissions(), c.command, c.page);
    if (c.allowed)
        EXPECT_FALSE(outcome.has_value()) << *outcome;
    else
        EXPECT_EQ(outcome, rejection(c.command));
}

// The overlay page passes too, though its web view is not main, because only its window label is
// matched.
INSTANTIATE_TEST_SUITE_P(
    PagesUseOfEvents, CommandRule,
    ::testing::Values(CommandCase{"plugin:event|listen", kMainPage, true},
                      CommandCase{"plugin:event|unlisten", kMainPage, true},
                      CommandCase{"plugin:event|listen", kOverlayPage, true},
                      CommandCase{"plugin:event|unlisten", kOverlayPage, true}));

// A page that is not an app page is refused every listed command; the last case puts it in a
// window whose label the patterns would admit.
INSTANTIATE_TEST_SUITE_P(
    ExamSiteRefusedEverything, CommandRule,
    ::testing::Values(CommandCase{"plugin:event|listen", kExamSite, false},
                      CommandCase{"plugin:event|unlisten", kExamSite, false},
                      CommandCase{"plugin:window|set_focus", kExamSite, false},
                      CommandCase{"plugin:shell|execute", kExamSite, false},
                      CommandCase{"plugin:opener|open_url", kExamSite, false},
                      // Even under a label the patterns admit.
                      CommandCase{"plugin:event|listen",
                                  PageOrigin{.app_page = false, .window_label = "oauth-x", .webview_label = "main"},
                                  false}));

// Commands of known plugins that are not on the allow list are refused for both app pages, and an
// unknown plugin gets the same rejection text.
INSTANTIATE_TEST_SUITE_P(
    OutsideTheList, CommandRule,
    ::testing::Values(CommandCase{"plugin:window|close", kMainPage, false},
                      CommandCase{"plugin:window|hide", kMainPage, false},
                      CommandCase{"plugin:window|minimize", kMainPage, false},
                      CommandCase{"plugin:window|set_title", kMainPage, false},
                      CommandCase{"plugin:window|start_dragging", kMainPage, false},
                      CommandCase{"plugin:webview|webview_close", kMainPage, false},
                      CommandCase{"plugin:webview|set_webview_zoom", kMainPage, false},
                      CommandCase{"plugin:app|app_hide", kMainPage, false},
                      CommandCase{"plugin:shell|spawn", kMainPage, false},
                      CommandCase{"plugin:shell|kill", kMainPage, false},
                      CommandCase{"plugin:shell|stdin_write", kMainPage, false},
                      CommandCase{"plugin:opener|open_path", kMainPage, false},
                      CommandCase{"plugin:deep-link|register", kMainPage, false},
                      CommandCase{"plugin:window|close", kOverlayPage, false},
                      CommandCase{"plugin:shell|spawn", kOverlayPage, false},
                      CommandCase{"plugin:nonexistent|thing", kMainPage, false}));

// Matching is on the exact key: a granted maximize does not carry unmaximize or toggle_maximize
// with it, and a trailing space or capitalised plugin name is refused.
INSTANTIATE_TEST_SUITE_P(
    NearNames, CommandRule,
    ::testing::Values(CommandCase{"plugin:window|set_size", kMainPage, true},
                      CommandCase{"plugin:window|set_min_size", kMainPage, false},
                      CommandCase{"plugin:window|set_max_size", kMainPage, false},
                      CommandCase{"plugin:window|maximize", kMainPage, true},
                      CommandCase{"plugin:window|unmaximize", kMainPage, false},
                      CommandCase{"plugin:window|toggle_maximize", kMainPage, false},
                      CommandCase{"plugin:window|internal_toggle_maximize", kMainPage, true},
                      CommandCase{"plugin:event|listen ", kMainPage, false},
                      CommandCase{"plugin:Event|listen", kMainPage, false}));

// Gives the window and web view one shared label, so only the window-label patterns decide.
PageOrigin app_page_in(const char* window) {
    return PageOrigin{.app_page = true, .window_label = window, .webview_label = window};
}

// oauth-* matches oauth- itself because * may match nothing. It does not match oauth, OAUTH-x or
// text before the prefix, and exam-overlay and main must match in full.
INSTANTIATE_TEST_SUITE_P(
    WindowLabels, CommandRule,
    ::testing::Values(CommandCase{"plugin:event|listen", app_page_in("oauth-"), true},
                      CommandCase{"plugin:event|listen", app_page_in("oauth-x"), true},
                      CommandCase{"plugin:event|listen", app_page_in("oauth-login-42"), true},
                      CommandCase{"plugin:event|listen", app_page_in("exam-overlay"), true},
                      CommandCase{"plugin:event|listen", app_page_in("oauth"), false},
                      CommandCase{"plugin:event|listen", app_page_in("OAUTH-x"), false},
                      CommandCase{"plugin:event|listen", app_page_in("xoauth-"), false},
                      CommandCase{"plugin:event|listen", app_page_in("Main"), false},
                      CommandCase{"plugin:event|listen", app_page_in("main2"), false},
                      CommandCase{"plugin:event|listen", app_page_in("exam-overlay-2"), false},
                      // The web view's own label counts for nothing: no web-view patterns.
                      CommandCase{"plugin:event|listen",
                                  PageOrigin{.app_page = true, .window_label = "other", .webview_label = "main"},
                                  false}));

// Keys without the plugin: prefix pass for any origin, even the bare word plugin with no colon or
// bar.
INSTANTIATE_TEST_SUITE_P(
    ApplicationCommands, CommandRule,
    ::testing::Values(CommandCase{"record_violation", kMainPage, true},
                      CommandCase{"record_violation", kExamSite, true},
                      CommandCase{"request_end_exam", kOverlayPage, true},
                      CommandCase{"request_end_exam",
                                  PageOrigin{.app_page = false, .window_label = "xoauth-", .webview_label = "x"}, true},
                      CommandCase{"plugin", kExamSite, true}));

// Every key is checked both ways, so an entry that admitted a non-app page or refused the main
// window shows up by name.
TEST(CommandRule, EveryListedKeyAdmitsTheMainPageOnly) {
    for (const auto& [key, _] : permissions().allowed_commands) {
        EXPECT_FALSE(check_framework_command(permissions(), key, kMainPage).has_value()) << key;
        EXPECT_EQ(check_framework_command(permissions(), key, kExamSite), rejection(key));
    }
}

// --- patterns ---------------------------------------------------------------

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

class GlobMatching : public ::testing::TestWithParam<GlobCase> {};

// Every row must compile. A * matches any run, including none, so a**b matches ab, while ab*ba
// needs its prefix and suffix without overlap, which is why aba misses and abba matches.
TEST_P(GlobMatching, MatchesWholeTextCaseSensitively) {
    const auto& c = GetParam();
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
}

INSTANTIATE_TEST_SUITE_P(Patterns, GlobMatching,
                         ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "mai", false},
                                           GlobCase{"main", "", false}, GlobCase{"*", "", true},
                                           GlobCase{"*", "anything", true}, GlobCase{"a*b*c", "abc", true},
                                           GlobCase{"a*b*c", "axxbyyc", true}, GlobCase{"a*b*c", "acb", false},
                                           GlobCase{"ab*ba", "aba", false}, GlobCase{"ab*ba", "abba", true},
                                           GlobCase{"*-x", "a-x-x", true}, GlobCase{"a**b", "ab", true}));

// Only * is a wildcard: ?, bracket classes, braces and a backslash escape are refused rather than
// read literally, and so is the empty pattern.
TEST(GlobPattern, RefusesOtherWildcardsAndEmptyPatterns) {
    for (const char* bad : {"", "oauth-?", "win[0-9]", "{a,b}", "a\\*"})
        EXPECT_FALSE(GlobPattern::compile(bad).ok()) << bad;
}

// One bad label pattern fails the whole resolution rather than being skipped.
TEST(CommandPermissionsResolution, UncompilablePatternFailsTheBuild) {
    WindowCapability capability = window_capability();
    capability.window_patterns.push_back("oauth-?");
    auto resolved = resolve_capability(build_permission_manifests(), capability);
    EXPECT_FALSE(resolved.ok());
}

// Resolution fails on an identifier no manifest holds, and the error text names it.
TEST(CommandPermissionsResolution, UnknownGrantFailsTheBuild) {
    WindowCapability capability = window_capability();
    capability.permissions.push_back("core:window:allow-fly");
    auto resolved = resolve_capability(build_permission_manifests(), capability);
    ASSERT_FALSE(resolved.ok());
    EXPECT_NE(resolved.error().find("core:window:allow-fly"), std::string::npos);
}

// Adding the deny twin of a granted command refuses just that command with the usual ACL text,
// while a neighbouring command stays allowed.
TEST(CommandPermissionsResolution, DenyGrantRefusesEvenWhenAllowed) {
    WindowCapability capability = window_capability();
    capability.permissions.push_back("core:window:deny-set-size");
    auto resolved = resolve_capability(build_permission_manifests(), capability);
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    EXPECT_EQ(check_framework_command(*resolved, "plugin:window|set_size", kMainPage),
              rejection("plugin:window|set_size"));
    EXPECT_FALSE(check_framework_command(*resolved, "plugin:window|set_focus", kMainPage).has_value());
}

// --- opener scope -----------------------------------------------------------

struct UrlCase {
    const char* url;
    bool inside;
};

class OpenerScope : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenerScope, AdmitsTheFourPrefixes) {
    EXPECT_EQ(opener_scope_allows(permissions(), GetParam().url), GetParam().inside) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenerScope,
    ::testing::Values(UrlCase{"mailto:support@orlix.io", true}, UrlCase{"tel:+15551234", true},
                      UrlCase{"http://example.com/", true}, UrlCase{"https://orlix.io/help?a=1#b", true},
                      UrlCase{"https://", true}, UrlCase{"file:///C:/Windows/system32/cmd.exe", false},
                      UrlCase{"javascript:alert(1)", false}, UrlCase{"ftp://example.com", false},
                      UrlCase{"HTTPS://orlix.io", false}, UrlCase{"https:/orlix.io", false},
                      UrlCase{" https://orlix.io", false}, UrlCase{"mailto", false}, UrlCase{"", false}));

}  // namespace
}  // namespace orlix
