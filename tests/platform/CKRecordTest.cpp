/*
 * Tests CKRecord, which holds a record type, an identifier made of a record name and a zone, and a
 * map of typed fields. A sample record holds one field of each kind. The typed readers give a
 * value only where the stored kind converts, and a key set to CKNone is present but has no value.
 * Encoding the system fields keeps only the type, the identifier and the change tag.
 * initWithSystemFields refuses any archive that is not exactly that JSON shape.
 */
#include "platform/CKRecord.h"

#include "support/Bytes.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using platform::CKNone;
using platform::CKRecord;
using platform::CKRecordID;
using platform::CKReference;

using qmtest::bytesOf;

// One field of each stored kind: text, an integer, a real, a real too large for any integer, a
// reference, bytes and CKNone.
CKRecord sampleRecord()
{
    CKRecord record("CustomRules", CKRecordID{"a1b2c3d4e5", "DataZone"});
    record.setObject("ruleName", std::string("Ads"));
    record.setObject("active", std::int64_t{1});
    record.setObject("addDate", 1617181920.75);
    record.setObject("huge", 1e300);
    record.setObject("blockerProfile", CKReference{CKRecordID{"defaultProfile", "DataZone"}});
    record.setObject("token", std::vector<std::uint8_t>{1, 2, 3});
    record.setObject("selector", CKNone{});
    return record;
}

TEST(CKRecordTest, KeepsTypeAndIdentity)
{
    const auto record = sampleRecord();
    EXPECT_EQ(record.recordType(), "CustomRules");
    EXPECT_EQ(record.recordID(), (CKRecordID{"a1b2c3d4e5", "DataZone"}));
}

TEST(CKRecordTest, TypedReads)
{
    const auto record = sampleRecord();
    // For each key, the expected result of each typed reader; nullopt where the reader must give
    // nothing.
    const struct {
        const char* key;
        std::optional<std::string> text;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
    } cases[] = {
        {"ruleName", "Ads", std::nullopt, std::nullopt},
        {"active", std::nullopt, 1, 1.0},
        {"addDate", std::nullopt, 1617181920, 1617181920.75},
        {"huge", std::nullopt, std::nullopt, 1e300},
        {"blockerProfile", std::nullopt, std::nullopt, std::nullopt},
        {"token", std::nullopt, std::nullopt, std::nullopt},
        {"selector", std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt},
    };
    // integerForKey drops the fraction of a real, so 1617181920.75 gives 1617181920, but gives
    // nothing for 1e300, which lies outside the int64 range. doubleForKey widens the integer 1 to
    // 1.0. Text is read only from a text field.
    for (const auto& c : cases) {
        EXPECT_EQ(record.stringForKey(c.key), c.text) << c.key;
        EXPECT_EQ(record.integerForKey(c.key), c.integer) << c.key;
        EXPECT_EQ(record.doubleForKey(c.key), c.real) << c.key;
    }
}

TEST(CKRecordTest, ObjectsAndReplacement)
{
    auto record = sampleRecord();
    const auto* reference = record.objectForKey("blockerProfile");
    ASSERT_NE(reference, nullptr);
    // objectForKey gives a pointer to the stored variant, or null for a missing key.
    EXPECT_EQ(std::get<CKReference>(*reference).recordID.recordName, "defaultProfile");
    EXPECT_EQ(record.objectForKey("missing"), nullptr);

    record.setObject("active", std::int64_t{0});
    EXPECT_EQ(record.integerForKey("active"), 0);
    // Field values take part in equality, so changing one makes the record differ from a fresh
    // sample.
    EXPECT_NE(record, sampleRecord());
}

TEST(CKRecordTest, KeySetAsNoneIsPresentWithoutValue)
{
    const auto record = sampleRecord();
    const auto* none = record.objectForKey("selector");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(std::holds_alternative<CKNone>(*none));
    // Listed in fields() though it carries no value, unlike a key that was never set.
    EXPECT_EQ(record.fields().count("selector"), 1U);
}

TEST(CKRecordTest, SystemFieldsRoundTripWithoutKeys)
{
    auto record = sampleRecord();
    // Runs once without a change tag and once with one, so both the tag and its absence must
    // survive the round trip.
    for (const auto& tag : {std::optional<std::string>(), std::optional<std::string>("42")}) {
        record.setRecordChangeTag(tag);
        const auto restored = CKRecord::initWithSystemFields(record.encodeSystemFields());
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(restored->recordType(), "CustomRules");
        EXPECT_EQ(restored->recordID(), record.recordID());
        EXPECT_EQ(restored->recordChangeTag(), tag);
        // Only system fields were encoded, so the restored record has no fields.
        EXPECT_TRUE(restored->fields().empty());
    }
}

TEST(CKRecordTest, SystemFieldsRefuseAnythingElse)
{
    // Refused, in order: empty, not JSON, not an object, no tag, an extra key, version 2, the
    // version as text, an empty type, name or zone, a name or tag of the wrong JSON type, and text
    // after the object.
    const char* archives[] = {
        "",
        "garbage",
        "[]",
        R"({"v":1,"type":"Profiles","name":"p","zone":"DataZone"})",
        R"({"v":1,"type":"Profiles","name":"p","zone":"DataZone","tag":"1","extra":0})",
        R"({"v":2,"type":"Profiles","name":"p","zone":"DataZone","tag":"1"})",
        R"({"v":"1","type":"Profiles","name":"p","zone":"DataZone","tag":"1"})",
        R"({"v":1,"type":"","name":"p","zone":"DataZone","tag":"1"})",
        R"({"v":1,"type":"Profiles","name":"","zone":"DataZone","tag":"1"})",
        R"({"v":1,"type":"Profiles","name":"p","zone":"","tag":"1"})",
        R"({"v":1,"type":"Profiles","name":7,"zone":"DataZone","tag":"1"})",
        R"({"v":1,"type":"Profiles","name":"p","zone":"DataZone","tag":3})",
        R"({"v":1,"type":"Profiles","name":"p","zone":"DataZone","tag":"1"} trailing)",
    };
    for (const auto* archive : archives) {
        EXPECT_FALSE(CKRecord::initWithSystemFields(bytesOf(archive)).has_value()) << archive;
    }
    // Key order does not matter, and a null tag counts as present, unlike the missing tag refused
    // above.
    EXPECT_TRUE(CKRecord::initWithSystemFields(
                    bytesOf(R"({"tag":null,"zone":"DataZone","name":"p","type":"Profiles","v":1})"))
                    .has_value());
}

} // namespace
