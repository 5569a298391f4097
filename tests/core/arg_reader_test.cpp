/*
 * Tests ArgReader, which reads typed values from a command's JSON argument object. On failure it
 * returns an error that names the key and the command before describing the problem. A
 * table-driven suite checks the u32 range and type rules. The other tests check exact error texts,
 * the i64 limits, optional readers treating null like an absent key, strict booleans, and the
 * refusal of every key when the call carried a bytes payload.
 */
#include "core/arg_reader.h"

#include <gtest/gtest.h>

namespace orlix {
namespace {

using nlohmann::json;

// One row of the u32 table: the JSON argument text, whether reading pid should succeed, and the
// value expected when it does.
struct U32Case {
    const char* args;
    bool ok;
    std::uint32_t value;
};

// Lets gtest print the row's JSON in failure messages instead of its raw bytes.
void PrintTo(const U32Case& c, std::ostream* out) { *out << c.args; }

class U32Read : public testing::TestWithParam<U32Case> {};

TEST_P(U32Read, AcceptsOnlyIntegersInRange) {
    const auto& c = GetParam();
    json args = json::parse(c.args);
    ArgReader reader("close_app", args);
    auto pid = reader.u32("pid");
    ASSERT_EQ(pid.ok(), c.ok) << c.args;
    // On failure only the shared prefix is checked, since the detail after it differs per case.
    if (c.ok) EXPECT_EQ(*pid, c.value);
    else EXPECT_TRUE(pid.error().starts_with("invalid args `pid` for command `close_app`: ")) << pid.error();
}

// 0 and 4294967295 are the accepted bounds; one past the top and negatives fail. 5.0 fails
// although it is whole, because floating point is refused. Strings, null and a missing key fail
// too.
INSTANTIATE_TEST_SUITE_P(Table, U32Read,
                         testing::Values(U32Case{R"({"pid":0})", true, 0},
                                         U32Case{R"({"pid":4294967295})", true, 4294967295u},
                                         U32Case{R"({"pid":-1})", false, 0},
                                         U32Case{R"({"pid":4294967296})", false, 0},
                                         U32Case{R"({"pid":5000000000})", false, 0},
                                         U32Case{R"({"pid":12.5})", false, 0},
                                         U32Case{R"({"pid":5.0})", false, 0},
                                         U32Case{R"({"pid":"5"})", false, 0},
                                         U32Case{R"({"pid":null})", false, 0},
                                         U32Case{R"({})", false, 0}));

TEST(ArgReader, MissingRequiredKeyNamesCommandAndKey) {
    json args = json::object();
    auto kind = ArgReader("record_violation", args).string("kind");
    ASSERT_FALSE(kind.ok());
    EXPECT_EQ(kind.error(),
              "invalid args `kind` for command `record_violation`: command record_violation missing required key kind");
}

TEST(ArgReader, MismatchQuotesTheValue) {
    json args = json::parse(R"({"lastCheckAt": 1.5, "pid": -1, "name": 7})");
    ArgReader reader("update_overlay", args);
    // After the prefix, a wrong JSON kind reads 'invalid type' and a right kind out of range reads
    // 'invalid value', each quoting the offending value.
    EXPECT_EQ(reader.optional_i64("lastCheckAt").error(),
              "invalid args `lastCheckAt` for command `update_overlay`: invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(reader.u32("pid").error(),
              "invalid args `pid` for command `update_overlay`: invalid value: integer `-1`, expected u32");
    EXPECT_EQ(reader.string("name").error(),
              "invalid args `name` for command `update_overlay`: invalid type: integer `7`, expected a string");
}

TEST(ArgReader, I64Bounds) {
    // 9223372036854775808 is one past INT64_MAX, so the parser holds it as unsigned and the reader
    // must still refuse it.
    json args = json::parse(R"({"min": -9223372036854775808, "max": 9223372036854775807, "over": 9223372036854775808})");
    ArgReader reader("update_overlay", args);
    // Optional readers return a result holding an optional, hence the double dereference.
    EXPECT_EQ(**reader.optional_i64("min"), INT64_MIN);
    EXPECT_EQ(**reader.optional_i64("max"), INT64_MAX);
    EXPECT_FALSE(reader.optional_i64("over").ok());
}

TEST(ArgReader, OptionalsAcceptAbsentAndNull) {
    json args = json::parse(R"({"detail": null, "checksRun": 3})");
    ArgReader reader("record_violation", args);
    EXPECT_FALSE(reader.optional_string("detail")->has_value());
    EXPECT_FALSE(reader.optional_string("missing")->has_value());
    EXPECT_EQ(**reader.optional_u32("checksRun"), 3u);
    // null counts as absent for the optional u32 reader as well as for strings.
    EXPECT_FALSE(reader.optional_u32("detail")->has_value());
}

TEST(ArgReader, BoolAcceptsOnlyBooleans) {
    json args = json::parse(R"({"a": true, "b": 1})");
    ArgReader reader("set_content_protection", args);
    EXPECT_TRUE(*reader.boolean("a"));
    EXPECT_FALSE(reader.boolean("b").ok());
}

TEST(ArgReader, BytesPayloadIsRefusedForEveryKey) {
    json args = json::object();
    // The third argument marks the call as a bytes payload; then even a key missing from the empty
    // object gets the bytes-payload error, not the missing-key one.
    auto value = ArgReader("save_webcam_snapshot", args, true).string("dataBase64");
    EXPECT_EQ(value.error(),
              "invalid args `dataBase64` for command `save_webcam_snapshot`: command save_webcam_snapshot expected a "
              "value for key dataBase64 but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace orlix
