// The embedded whitelist as built in, and the strict reader of its records
// and of the platform's trust configuration.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "embedded_whitelist.h"
#include "json_document.h"
#include "text/text.h"
#include "trust_config.h"
#include "whitelist_file.h"

namespace orlix {
namespace {

// Reads the embedded text strictly. A failure is recorded as a non-fatal failure with the reader's
// error, and the caller gets an empty record, so later checks fail on content instead of
// dereferencing a failed result.
WhitelistFile embedded() {
    auto file = parse_whitelist_file(embedded_whitelist_text());
    EXPECT_TRUE(file.ok()) << file.error();
    return file.ok() ? *file : WhitelistFile{};
}

// The lists themselves are compared entry by entry in
// embedded_whitelist_content_test.cpp.
TEST(EmbeddedWhitelist, PinsTheOwnExecutableWithALowerCaseDigest) {
    // Exactly one digest is pinned, and 64 lower-case hex characters match the sha256_hex digest
    // that the hashing tests expect under the same name.
    const WhitelistFile file = embedded();
    ASSERT_EQ(file.hashes_windows.size(), 1u);
    // at() throws if the name is absent, failing the test instead of comparing an empty string.
    const std::string& pinned = file.hashes_windows.at("app-orlix-halvane.exe");
    EXPECT_EQ(pinned.size(), 64u);
    EXPECT_EQ(pinned.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(EmbeddedWhitelist, EssentialNamesAreDistinctAfterLowerCasingAndNameTheWebEngine) {
    const WhitelistFile file = embedded();
    // Lower-casing all three lists into one set means 90 distinct results only if no two entries
    // collide when case is ignored. load_essential_names also returns 90 names. The index checks
    // pin the positions of two entries.
    std::set<std::string> lowered;
    for (const auto* list : {&file.macos, &file.windows, &file.linux})
        for (const auto& name : *list) lowered.insert(text::to_lower(name));
    EXPECT_EQ(lowered.size(), 90u);
    EXPECT_EQ(file.macos[31], "qtwebengine");
    EXPECT_EQ(file.windows[1], "app-orlix-halvane.exe");
}

TEST(EmbeddedWhitelist, KeysAndRuleMembersStandInTheirOrder) {
    // The raw JSON document is used because the record keeps neither member order nor the
    // underscore comment keys.
    const auto document = parse_json_document(embedded_whitelist_text());
    ASSERT_TRUE(document.ok());
    std::vector<std::string> keys;
    for (const auto& [key, value] : document->members) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "_comment", "macos", "_windows_comment", "windows", "linux", "_blocked_comment",
                        "blocked_windows", "_background_blocklist_comment", "background_blocklist_windows",
                        "_services_whitelist_comment", "services_whitelist_windows", "_trusted_publishers_comment",
                        "trusted_publishers", "_hashes_comment", "hashes_windows"}));

    // Index 12 is trusted_publishers in the key list above. Each of its 12 rules must list org
    // then mode, followed by deny_tools exactly when the mode is not allow_all.
    const JsonNode& rules = document->members[12].second;
    ASSERT_EQ(rules.items.size(), 12u);
    for (std::size_t i = 0; i < rules.items.size(); ++i) {
        std::vector<std::string> names;
        for (const auto& [name, value] : rules.items[i].members) names.push_back(name);
        // Takes the second member as the mode before checking names; if the order is wrong, the
        // names comparison below reports it.
        const bool allow_all = rules.items[i].members[1].second.scalar == "allow_all";
        const std::vector<std::string> expected =
            allow_all ? std::vector<std::string>{"org", "mode"} : std::vector<std::string>{"org", "mode", "deny_tools"};
        EXPECT_EQ(names, expected) << "rule " << i;
    }
}

TEST(EmbeddedWhitelist, IsTheRepositoryFileByteForByteWithCrLfLineEnds) {
    // Binary mode keeps the CR bytes, so the byte-for-byte comparison sees the real line ends.
    std::ifstream in(ORLIX_WHITELIST_JSON, std::ios::binary);
    const std::string on_disk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string_view text = embedded_whitelist_text();
    EXPECT_EQ(text, on_disk);

    // The text must end with "}\r\n". Every LF must follow a CR and every CR must precede an LF,
    // and the i > 0 and i + 1 < size guards keep the neighbour reads inside the text.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
    std::size_t line_ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line_ends;
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
    // More than 300 line ends are required, so a text with only a few CRLF lines still fails.
    EXPECT_GT(line_ends, 300u);
}

// One text and what the reader makes of it: an error text, or the record.
template <class Record>
struct ReaderCase {
    std::string name;
    std::string text;
    // When empty, the text must read successfully and equal record. Otherwise the reader must fail
    // with an error that starts with this text.
    std::string error;  // empty: the text reads as `record`
    Record record{};

    // gtest finds PrintTo by argument-dependent lookup, so failure messages show the case name
    // instead of a dump of the struct's bytes.
    friend void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
};

// The whole record, or an error that begins with the expected text.
template <class Record>
void expect_reading(const Result<Record>& read, const ReaderCase<Record>& c) {
    // Success must give the whole record equal, so a field read wrongly or skipped fails the case.
    // A failure compares only a prefix of the error, so the reader may append detail. Each ASSERT
    // returns early, so *read and error() are called only in the matching state.
    if (c.error.empty()) {
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, c.record);
    } else {
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().substr(0, c.error.size()), c.error);
    }
}

// Gives each instantiated case its own name, which must be unique and a valid identifier.
template <class Record>
std::string case_name(const ::testing::TestParamInfo<ReaderCase<Record>>& info) {
    return info.param.name;
}

using WhitelistCase = ReaderCase<WhitelistFile>;
class WhitelistReader : public ::testing::TestWithParam<WhitelistCase> {};

TEST_P(WhitelistReader, ReadsOrFailsWholly) { expect_reading(parse_whitelist_file(GetParam().text), GetParam()); }

// A record whose only non-default field is windows.
WhitelistFile with_windows(std::vector<std::string> names) {
    WhitelistFile file;
    file.windows = std::move(names);
    return file;
}

// The rows show several rules. Null reads as an empty field, and unknown members are skipped
// whatever their value. A declared member given twice fails even if the first was null, yet a key
// repeated inside hashes_windows keeps its later value. The array form needs exactly 8 elements in
// field order, with windows second. A rule needs mode, and anything but white space after the
// value is a parse error.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhitelistReader,
    ::testing::Values(
        WhitelistCase{"NullFieldReadsAsEmpty", R"({"windows": null, "hashes_windows": null})", "", {}},
        WhitelistCase{"UndeclaredMembersAreSkipped",
                      R"({"_comment": 5, "extra": {"x": [1, null]}, "windows": ["a.exe"]})", "",
                      with_windows({"a.exe"})},
        WhitelistCase{"SecondWindowsMemberFails", R"({"windows": ["a.exe"], "windows": ["b.exe"]})",
                      "duplicate field `windows`"},
        WhitelistCase{"SecondMemberFailsAfterANullFirst", R"({"windows": null, "windows": ["b.exe"]})",
                      "duplicate field `windows`"},
        WhitelistCase{"MapKeyGivenTwiceKeepsTheLaterValue", R"({"hashes_windows": {"a.exe": "1", "a.exe": "2"}})", "",
                      [] {
                          WhitelistFile file;
                          file.hashes_windows = {{"a.exe", "2"}};
                          return file;
                      }()},
        WhitelistCase{"WrongTypeFails", R"({"linux": "Xorg"})", "invalid type: string \"Xorg\", expected a sequence"},
        WhitelistCase{"NotARecordFails", "5", "invalid type: integer `5`, expected struct WhitelistFile"},
        WhitelistCase{"ExactArrayForm", R"([null, ["a.exe"], [], [], {}, {}, [], []])", "", with_windows({"a.exe"})},
        WhitelistCase{"ShortArrayFormFails", "[[], [], []]",
                      "invalid length 3, expected struct WhitelistFile with 8 elements"},
        WhitelistCase{"RuleWithoutModeFails", R"({"trusted_publishers": [{"org": ["X"]}]})", "missing field `mode`"},
        WhitelistCase{"TrailingTextFails", R"({"windows": []} {})", "[json.exception.parse_error"},
        WhitelistCase{"TrailingWhiteSpaceIsFine", "{\"windows\": [\"a.exe\"]}\r\n \t", "",
                      with_windows({"a.exe"})}),
    case_name<WhitelistFile>);

using TrustCase = ReaderCase<TrustConfig>;
class TrustConfigReader : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TrustConfigReader, ReadsOrFailsWholly) { expect_reading(parse_trust_config(GetParam().text), GetParam()); }

// A configuration with only version set.
TrustConfig version(std::uint64_t number) {
    TrustConfig config;
    config.version = number;
    return config;
}

// A configuration with a single publisher rule and defaults elsewhere.
TrustConfig one_rule(PublisherRule rule) {
    TrustConfig config;
    config.trusted_publishers.push_back(std::move(rule));
    return config;
}

// version must be a JSON integer that fits in 64 unsigned bits. 18446744073709551615 reads, but
// one more is taken as floating point and refused, as are negatives, fractions and null. Unlike
// whitelist fields, null trusted_publishers or deny_tools fail. org and mode are required but
// deny_tools is optional. The top-level array may be shorter than three fields, taking defaults,
// but not longer, and a rule array needs at least its first two elements.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrustConfigReader,
    ::testing::Values(
        TrustCase{"OnlyAVersion", R"({"version":5})", "", version(5)},
        TrustCase{"LargestVersion", R"({"version":18446744073709551615})", "", version(18446744073709551615u)},
        TrustCase{"NegativeVersionFails", R"({"version":-1})", "invalid value: integer `-1`, expected u64"},
        TrustCase{"FractionalVersionFails", R"({"version":1.5})", "invalid type: floating point `1.5`, expected u64"},
        TrustCase{"NullVersionFails", R"({"version":null})", "invalid type: null, expected u64"},
        TrustCase{"VersionBeyondU64Fails", R"({"version":18446744073709551616})", "invalid type: floating point"},
        TrustCase{"NullPublishersFail", R"({"trusted_publishers":null})", "invalid type: null, expected a sequence"},
        TrustCase{"RuleWithoutModeFails", R"({"trusted_publishers":[{"org":["A"]}]})", "missing field `mode`"},
        TrustCase{"RuleWithoutOrgFails", R"({"trusted_publishers":[{"mode":"allow_all"}]})", "missing field `org`"},
        TrustCase{"NullDenyToolsFail", R"({"trusted_publishers":[{"org":["A"],"mode":"x","deny_tools":null}]})",
                  "invalid type: null, expected a sequence"},
        TrustCase{"ExtraMembersAtBothLevelsAreSkipped",
                  R"({"trusted_publishers":[{"org":["A"],"mode":"allow_all","note":1}],"issued":"today"})", "",
                  one_rule({{"A"}, "allow_all", {}})},
        TrustCase{"DuplicateVersionFails", R"({"version":1,"version":2})", "duplicate field `version`"},
        TrustCase{"ShortArrayFormTakesDefaults", "[7]", "", version(7)},
        TrustCase{"LongArrayFormFails", R"([1, [], [], 4])", "invalid length 4, expected fewer elements in array"},
        TrustCase{"ShortRuleArrayFails", R"({"trusted_publishers":[[["A"]]]})",
                  "invalid length 1, expected struct PublisherRule with 3 elements"},
        TrustCase{"RuleArrayWithoutDenyTools", R"({"trusted_publishers":[[["A"],"allow_except"]]})", "",
                  one_rule({{"A"}, "allow_except", {}})},
        TrustCase{"ExactRuleArray", R"({"trusted_publishers":[[["A"],"allow_except",["x.exe"]]]})", "",
                  one_rule({{"A"}, "allow_except", {"x.exe"}})},
        TrustCase{"NotARecordFails", R"("config")", "invalid type: string \"config\", expected struct TrustConfig"},
        TrustCase{"TrailingTextFails", R"({"version":1} x)", "[json.exception.parse_error"}),
    case_name<TrustConfig>);

// 100000 nested brackets must stop with the reader's own error instead of recursing that deep. 120
// levels inside a skipped member still read, and version is still taken from the member after
// them.
TEST(StrictReader, NestingBeyondTheLimitFailsInsteadOfExhaustingTheStack) {
    const std::string deep = "{\"version\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const auto read = parse_trust_config(deep);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "recursion limit exceeded");
    const std::string allowed = "{\"x\":" + std::string(120, '[') + std::string(120, ']') + ",\"version\":2}";
    EXPECT_EQ(parse_trust_config(allowed)->version, 2u);
}

}  // namespace
}  // namespace orlix
