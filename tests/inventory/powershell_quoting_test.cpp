// Names and paths placed into PowerShell scripts as single-quoted literals.

#include <gtest/gtest.h>

#include "powershell_quoting.h"
#include "running_app_scripts.h"

namespace orlix {
namespace {

// One named case pairs the input text with the literal that ps_single_quoted should produce.
struct QuoteCase {
    std::string name;
    std::string text;
    std::string quoted;
};

class SingleQuoted : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(SingleQuoted, DoublesEveryCharacterThatEndsTheLiteral) {
    EXPECT_EQ(ps_single_quoted(GetParam().text), GetParam().quoted);
}

// Besides the apostrophe, each of the four Unicode single quotation marks is doubled, because
// PowerShell also ends a single-quoted literal at them. Double quotes and dollars are left alone,
// because single-quoted text is not expanded.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleQuoted,
    ::testing::Values(QuoteCase{"Plain", "c:\\app\\app.exe", "'c:\\app\\app.exe'"},
                      QuoteCase{"Empty", "", "''"},
                      QuoteCase{"Apostrophe", "it's", "'it''s'"},
                      QuoteCase{"LeftSingleQuotationMark", "a\u2018b", "'a\u2018\u2018b'"},
                      QuoteCase{"RightSingleQuotationMark", "x\u2019; Remove-Item c:\\", "'x\u2019\u2019; Remove-Item c:\\'"},
                      QuoteCase{"LowNineQuotationMark", "\u201A", "'\u201A\u201A'"},
                      QuoteCase{"ReversedNineQuotationMark", "\u201B\u201B", "'\u201B\u201B\u201B\u201B'"},
                      QuoteCase{"DoubleQuotesAndDollarsStayAsTheyAre", "\"$(x)\"", "'\"$(x)\"'"}),
    [](const auto& info) { return info.param.name; });

TEST(QuotePsNames, LowerCasesQuotesAndKeepsOrder) {
    // Each name is lower-cased before quoting, so O'Brien Svc becomes 'o''brien svc'; an empty
    // list gives an empty result.
    EXPECT_EQ(quote_ps_names({"Spooler", "O'Brien Svc", "WinDefend"}),
              (std::vector<std::string>{"'spooler'", "'o''brien svc'", "'windefend'"}));
    EXPECT_TRUE(quote_ps_names({}).empty());
}

TEST(PathList, JoinsQuotedPathsWithCommasAndNoBlanks) {
    EXPECT_EQ(powershell_path_list({"c:\\windows\\explorer.exe", "c:\\program files\\it's\\app.exe"}),
              "'c:\\windows\\explorer.exe','c:\\program files\\it''s\\app.exe'");
}

TEST(BatchScripts, CarryThePathListInTheirFirstForEachLine) {
    const std::string script = version_name_batch_script({"c:\\a.exe", "c:\\b.exe"});
    // The version script opens with the quoted path list piped into ForEach-Object.
    EXPECT_EQ(script.substr(0, script.find('\n')), "@('c:\\a.exe','c:\\b.exe') | ForEach-Object {");
    const std::string signatures = signature_batch_script({"c:\\a.exe"});
    EXPECT_NE(signatures.find("\n@('c:\\a.exe') | ForEach-Object {\n"), std::string::npos);
    // The first empty pair of braces in the signature script must belong to the empty catch block,
    // six characters after the word catch begins.
    EXPECT_EQ(signatures.find("{}"), signatures.find("catch {}") + 6);
}

}  // namespace
}  // namespace orlix
