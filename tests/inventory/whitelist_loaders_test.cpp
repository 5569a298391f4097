// What the scans take from the embedded whitelist, and what they get when it
// does not parse.

#include <gtest/gtest.h>

#include <set>

#include "embedded_whitelist.h"
#include "whitelist_loaders.h"

namespace orlix {
namespace {

// Names keep their case as written, so lookups are case-sensitive: the mixed-case name is present
// and its lower-case form is not.
TEST(WhitelistLoaders, EssentialNamesAreTheNinetyNamesAsWritten) {
    const auto names = load_essential_names();
    EXPECT_EQ(names.size(), 90u);
    EXPECT_TRUE(names.count("RuntimeBroker.exe"));
    EXPECT_TRUE(names.count("Code - Insiders"));
    EXPECT_FALSE(names.count("runtimebroker.exe"));
}

// The 98 keys map to only 67 distinct display names, so several executables share a name. Keys are
// lower case while values keep their case.
TEST(WhitelistLoaders, BackgroundBlocklistHasLowerCaseKeysAndDisplayNamesAsWritten) {
    const auto blocklist = load_background_blocklist();
    EXPECT_EQ(blocklist.size(), 98u);
    std::set<std::string> display_names;
    for (const auto& [key, name] : blocklist) display_names.insert(name);
    EXPECT_EQ(display_names.size(), 67u);
    EXPECT_EQ(blocklist.at("streamlabs obs.exe"), "Streamlabs");
    EXPECT_EQ(blocklist.at("winvnc.exe"), "VNC Server");
    EXPECT_EQ(blocklist.at("ollama.exe"), "Ollama (local LLM)");
}

TEST(WhitelistLoaders, MapFoldLowerCasesKeysAndOptionallyValues) {
    const std::map<std::string, std::string> map{{"App.EXE", "ABC"}, {"Other.exe", "Def"}};
    // Keys are always lower-cased; values only with FoldValues::LowerCased.
    EXPECT_EQ(lowercase_map_fold(map, FoldValues::AsWritten),
              (std::map<std::string, std::string>{{"app.exe", "ABC"}, {"other.exe", "Def"}}));
    EXPECT_EQ(lowercase_map_fold(map, FoldValues::LowerCased),
              (std::map<std::string, std::string>{{"app.exe", "abc"}, {"other.exe", "def"}}));
    // "APP.exe" comes after "App.EXE" in the map's order and replaces it.
    const std::map<std::string, std::string> colliding{{"App.EXE", "first"}, {"app.exe", "second"}};
    EXPECT_EQ(lowercase_map_fold(colliding, FoldValues::AsWritten).at("app.exe"), "second");
}

// The repeated windows member makes the text unreadable. Each essential-name read prints one
// message while the blocklist read prints none, so two essential reads leave exactly two lines.
TEST(WhitelistLoaders, AMalformedWhitelistGivesEmptyAnswersAndOneMessagePerEssentialRead) {
    testing::ScopedWhitelistText swap(R"({"windows": ["a.exe"], "windows": ["b.exe"]})");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(load_essential_names().empty());
    EXPECT_TRUE(load_background_blocklist().empty());
    EXPECT_TRUE(load_essential_names().empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Orlix] embedded whitelist.json is malformed\n[Orlix] embedded whitelist.json is malformed\n");
}

// A missing blocklist member is not an error: the map comes back empty and the windows list still
// loads.
TEST(WhitelistLoaders, AWhitelistWithoutTheBlocklistGivesAnEmptyMap) {
    testing::ScopedWhitelistText swap(R"({"windows": ["a.exe"]})");
    EXPECT_TRUE(load_background_blocklist().empty());
    EXPECT_EQ(load_essential_names(), std::set<std::string>{"a.exe"});
}

}  // namespace
}  // namespace orlix
