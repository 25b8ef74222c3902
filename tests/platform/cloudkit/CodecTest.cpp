/*
 * Checks that the record field codec and the change token codec return what they encoded and
 * reject input they cannot represent. Encoding is checked against values it must refuse, decoding
 * against malformed texts that are each broken in one way, and tokens for both the zone and the
 * database kind.
 */
#include "platform/cloudkit/ChangeTokenCodec.h"
#include "platform/cloudkit/RecordFieldCodec.h"
#include "support/RecordFieldSamples.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace platform::ck;

TEST(RecordFieldCodecTest, KeepsEveryKindAndLeavesNoneOut)
{
    auto fields = qm::test::recordFieldSamples();
    const auto text = encodeRecordFields(fields);
    ASSERT_TRUE(text);
    const auto decoded = decodeRecordFields(*text);
    ASSERT_TRUE(decoded);
    // The "none" sample is expected absent after the round trip, so encoding leaves it out.
    fields.erase("none");
    EXPECT_EQ(*decoded, fields);
    // Negative zero compares equal to zero, so only signbit shows that the sign survived.
    EXPECT_TRUE(std::signbit(std::get<double>(decoded->at("negativeZero"))));
}

TEST(RecordFieldCodecTest, ReadsNumbersByTheirTag)
{
    const auto decoded = decodeRecordFields(qm::test::kTaggedNumbersText);
    ASSERT_TRUE(decoded);
    // Each value keeps the kind of its tag: "whole" stays a double though it is integral, while
    // the int64 maximum comes back exact.
    const Record::Fields expected{
        {"whole", 2.0},
        {"large", 18446744073709551615.0},
        {"max", std::numeric_limits<std::int64_t>::max()},
        {"negative", std::int64_t{-3}},
    };
    EXPECT_EQ(*decoded, expected);
}

TEST(RecordFieldCodecTest, RefusesWhatItCannotKeep)
{
    const std::vector<std::pair<std::string, platform::CKRecordValue>> values = {
        {"nan", std::nan("")},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"bad text", std::string("\xc3")},
        {"bad reference", Reference{RecordID{"\xff", "DataZone"}}},
    };
    for (const auto& [what, value] : values) {
        // The label names the case in the failure output.
        EXPECT_FALSE(encodeRecordFields({{"key", value}})) << what;
    }
    // Keys are checked as well as values.
    EXPECT_FALSE(encodeRecordFields({{"\xff", std::int64_t{1}}}));
    // Texts rejected for a wrong top level, untagged or empty values, a tag whose payload has the
    // wrong type, two tags in one value, an unknown tag, missing or trailing braces, an int64 one
    // past its maximum, doubles that overflow, and references with a missing, repeated or extra
    // member.
    for (const char* text : {"",
                             "[]",
                             R"({"a": 1})",
                             R"({"a": {"int64": 1.5}})",
                             R"({"a": {"string": 1}})",
                             R"({"a": {"bytes": "abc"}})",
                             R"({"a": {"int64": 1, "double": 1.0}})",
                             R"({"a": {"reference": {"name": "p"}}})",
                             R"({"a": {"kind": 1}})",
                             R"({"a": {}})",
                             R"({"a": [1]})",
                             R"({"a": {"double": null}})",
                             R"({"a": {"int64": 9223372036854775808}})",
                             R"({"a": {"string": "x"})",
                             R"({"a": {"string": "x"}} {})",
                             R"({"a": {"int64": 1}, "b": 2})",
                             R"({"a": {"reference": {"name": "p", "zone": 1}}})",
                             R"({"a": {"reference": {"name": "p", "name": "q"}}})",
                             R"({"a": {"reference": {"name": "p", "zone": "z", "other": "o"}}})",
                             R"({"a": {"double": 1e400}})",
                             R"({"a": {"double": -1e400}})"}) {
        EXPECT_FALSE(decodeRecordFields(text)) << text;
    }
}

TEST(ChangeTokenCodecTest, RoundTripsAndRefusesForeignBytes)
{
    const ChangeTokenContent content{
        ChangeTokenContent::Kind::zone, {"iCloud.com.example.Test", "alice"}, "DataZone", 3, 42};
    EXPECT_EQ(decodeChangeToken(encodeChangeToken(content)), content);
    // A database token carries no zone name, so this case clears it before the round trip.
    auto database = content;
    database.kind = ChangeTokenContent::Kind::database;
    database.zoneName.clear();
    EXPECT_EQ(decodeChangeToken(encodeChangeToken(database)), database);

    // Besides empty, empty-object and non-JSON text, each rejected token differs in one field: its
    // version, its kind, a quoted epoch, or a missing change.
    for (const char* text :
         {"", "{}", "token",
          R"({"v":2,"kind":"zone","container":"c","user":"u","zone":"z","epoch":1,"change":1})",
          R"({"v":1,"kind":"other","container":"c","user":"u","zone":"z","epoch":1,"change":1})",
          R"({"v":1,"kind":"zone","container":"c","user":"u","zone":"z","epoch":"1","change":1})",
          R"({"v":1,"kind":"zone","container":"c","user":"u","zone":"z","epoch":1})"}) {
        // decodeChangeToken takes bytes, so each text is copied into a token's byte vector.
        const std::string bytes(text);
        EXPECT_FALSE(decodeChangeToken(ServerChangeToken{{bytes.begin(), bytes.end()}})) << text;
    }
}

} // namespace
