/*
 * Checks how BlockerProfileRecord and CustomRuleRecord turn entries into CKRecord values through
 * convertToRecord(zone), and how BlockerProfile and CustomRule read those values back through
 * initWithRecord. An entry carries a record name in recordID and, optionally, a shared RecordField
 * that archives a server record's system fields. Conversion yields nothing when the name is absent
 * or empty, or when the archive cannot be decoded. With an archive, the record keeps the archived
 * identity and change tag, and the entry's own values fill its keys. Without one, the record gets
 * an ID in the zone passed in and no change tag.
 */
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"

#include <gtest/gtest.h>

namespace {

using platform::CKNone;
using platform::CKRecord;
using platform::CKRecordID;
using platform::CKRecordValue;
using platform::CKReference;
using qm::BlockerProfile;
using qm::BlockerProfileRecord;
using qm::CustomRule;
using qm::CustomRuleRecord;
using qm::OptString;
using qm::RecordField;
using qm::SyncRecordOperation;

// Zone handed to convertToRecord; "OtherZone" in other records shows where an archived zone wins
// instead.
constexpr std::string_view kZone = "DataZone";

// A profile as the journal rebuilds it: every field but its own identifier.
BlockerProfile journalProfile()
{
    BlockerProfile profile;
    profile.setName("Work");
    profile.setAtAds(1);
    profile.setAtTracking(1);
    profile.setSmBannerHide(1);
    profile.setWrSVGs(1);
    profile.setActive(1);
    // Fractional dates show that no precision is lost on the round trip.
    profile.setAddDate(1617181920.75);
    profile.setModDate(1617189999.5);
    return profile;
}

// The profile ID is a parameter, so tests can try absent, empty and named profiles.
CustomRule sampleRule(OptString blockerProfileID)
{
    CustomRule rule;
    rule.setRuleID("r1");
    rule.setAction(qm::BlockerAction::blockWebsites);
    rule.setFilter("ads");
    rule.setResources("image,script");
    rule.setBlockerProfileID(std::move(blockerProfileID));
    rule.setRuleName("Rule");
    rule.setDomains("example.com,*.example.org");
    rule.setAddDate(1617181920.75);
    rule.setModDate(1617189999.5);
    return rule;
}

// An entry holds its archive through a shared pointer, so this wraps the archive built by
// RecordField::initWithRecord in one.
std::shared_ptr<RecordField> archivedFields(const CKRecord& serverRecord)
{
    return std::make_shared<RecordField>(RecordField::initWithRecord(serverRecord));
}

// Server-side values: the "name" key and the change tag "17" let tests tell what the archive
// carries over from what the entry supplies.
CKRecord serverRecord(std::string type, std::string name, std::string zone)
{
    CKRecord record(std::move(type), CKRecordID{std::move(name), std::move(zone)});
    record.setObject("name", std::string("server"));
    record.setRecordChangeTag("17");
    return record;
}

TEST(SyncRecordConversionTest, NoRecordNameConvertsToNothing)
{
    const auto fields = archivedFields(serverRecord("Profiles", "p1", "DataZone"));
    // Absent and empty names both convert to nothing, with or without an archive, for a save and
    // for a delete; the name held in an archive does not stand in.
    for (const auto& recordID : {OptString(), OptString("")}) {
        for (const auto& recordField : {std::shared_ptr<RecordField>(), fields}) {
            BlockerProfileRecord profileRecord(journalProfile(), SyncRecordOperation::save);
            profileRecord.recordID = recordID;
            profileRecord.recordField = recordField;
            EXPECT_FALSE(profileRecord.convertToRecord(kZone)) << recordID.value_or("none");

            CustomRuleRecord ruleRecord(sampleRule("p1"), SyncRecordOperation::delete_);
            ruleRecord.recordID = recordID;
            ruleRecord.recordField = recordField;
            EXPECT_FALSE(ruleRecord.convertToRecord(kZone)) << recordID.value_or("none");
        }
    }
}

TEST(SyncRecordConversionTest, ProfileRecordNamesTheProfileByItsRecordName)
{
    BlockerProfileRecord entry(journalProfile(), SyncRecordOperation::save);
    // The profile itself has no identifier; the record name becomes both the record ID and the
    // blockerProfileID key.
    entry.recordID = "a1b2c3d4e5";
    const auto record = entry.convertToRecord(kZone);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordType(), "Profiles");
    EXPECT_EQ(record->recordID(), (CKRecordID{"a1b2c3d4e5", "DataZone"}));
    // A record built without an archive has no change tag.
    EXPECT_FALSE(record->recordChangeTag());
    EXPECT_EQ(record->stringForKey("blockerProfileID"), "a1b2c3d4e5");
    // The count pins the whole key set, so adding or dropping a key fails here.
    EXPECT_EQ(record->fields().size(), 18U);

    // Integers stay integers and dates doubles.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*record->objectForKey("smBannerHide")));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*record->objectForKey("type")));
    EXPECT_TRUE(std::holds_alternative<double>(*record->objectForKey("modDate")));

    const auto readBack = BlockerProfile::initWithRecord(*record);
    // Read back from the record name, though the profile that was sent had none.
    EXPECT_EQ(readBack.blockerProfileID(), "a1b2c3d4e5");
    EXPECT_EQ(readBack.name(), "Work");
    EXPECT_EQ(readBack.atAds(), 1);
    EXPECT_EQ(readBack.smBannerHide(), 1);
    EXPECT_EQ(readBack.wrSVGs(), 1);
    // A flag never set reads back as 0, and the type as standard.
    EXPECT_EQ(readBack.smMedia(), 0);
    EXPECT_EQ(readBack.type(), qm::BlockerProfileType::standard);
    EXPECT_EQ(readBack.addDate(), 1617181920.75);
    EXPECT_EQ(readBack.modDate(), 1617189999.5);
}

TEST(SyncRecordConversionTest, RuleRecordReferencesOnlyANamedProfile)
{
    // An absent or empty profile ID gets no blockerProfile reference; only "p1" gets one.
    const struct {
        OptString blockerProfileID;
        bool referenced;
    } cases[] = {{std::nullopt, false}, {"", false}, {"p1", true}};
    for (const auto& c : cases) {
        // No recordID is assigned here, and conversion still succeeds.
        CustomRuleRecord entry(sampleRule(c.blockerProfileID), SyncRecordOperation::save);
        const auto record = entry.convertToRecord(kZone);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->recordType(), "CustomRules");
        EXPECT_EQ(record->stringForKey("ruleID"), "r1");
        const auto* reference = record->objectForKey("blockerProfile");
        EXPECT_EQ(reference != nullptr, c.referenced) << c.blockerProfileID.value_or("none");
        if (reference) {
            // The reference points into the zone argument.
            EXPECT_EQ(std::get<CKReference>(*reference).recordID, (CKRecordID{"p1", "DataZone"}));
        }
        // The nineteen keys besides the reference are always set.
        EXPECT_EQ(record->fields().size(), c.referenced ? 20U : 19U);
    }
}

TEST(SyncRecordConversionTest, AbsentTextsTravelAsKeysWithoutValueAndReadBackAbsent)
{
    auto rule = sampleRule("p1");
    // Absent texts and an empty name check two different encodings.
    rule.setSelector(std::nullopt);
    rule.setLoads(std::nullopt);
    rule.setFilterDomain(std::nullopt);
    rule.setRuleName("");
    const auto record = CustomRuleRecord(rule, SyncRecordOperation::save).convertToRecord(kZone);
    ASSERT_TRUE(record);
    for (const auto* key : {"selector", "loads", "filterDomain"}) {
        const auto* value = record->objectForKey(key);
        ASSERT_NE(value, nullptr) << key;
        // The key is present with a CKNone value rather than missing.
        EXPECT_TRUE(std::holds_alternative<CKNone>(*value)) << key;
    }
    const auto readBack = CustomRule::initWithRecord(*record);
    EXPECT_FALSE(readBack.selector());
    EXPECT_FALSE(readBack.loads());
    EXPECT_FALSE(readBack.filterDomain());
    // An empty name stays empty instead of turning absent.
    EXPECT_EQ(readBack.ruleName(), "");
    EXPECT_EQ(readBack.domains(), "example.com,*.example.org");
}

TEST(SyncRecordConversionTest, RuleModificationDateTravelsAsModData)
{
    const auto record =
        CustomRuleRecord(sampleRule("p1"), SyncRecordOperation::save).convertToRecord(kZone);
    ASSERT_TRUE(record);
    // The date is stored under "modData", not "modDate", and initWithRecord reads it from there.
    EXPECT_EQ(record->objectForKey("modDate"), nullptr);
    EXPECT_TRUE(std::holds_alternative<double>(*record->objectForKey("modData")));
    const auto readBack = CustomRule::initWithRecord(*record);
    EXPECT_EQ(readBack.modDate(), 1617189999.5);
    EXPECT_EQ(readBack.addDate(), 1617181920.75);
    // The rule type was never set, and it reads back as created.
    EXPECT_EQ(readBack.ruleType(), qm::CustomRuleType::created);
}

TEST(SyncRecordConversionTest, SystemFieldsArchiveKeepsIdentityAndTagButNoKeys)
{
    const auto server = serverRecord("CustomRules", "r1", "OtherZone");
    // The archive keeps the record name alongside the encoded system fields.
    const auto fields = RecordField::initWithRecord(server);
    EXPECT_EQ(fields.recordID, "r1");
    const auto restored = fields.recordFromArchive();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->recordType(), "CustomRules");
    EXPECT_EQ(restored->recordID(), server.recordID());
    EXPECT_EQ(restored->recordChangeTag(), "17");
    // Restored from the archive alone: the type, the full ID with its zone and the change tag, but
    // no keys.
    EXPECT_TRUE(restored->fields().empty());
}

TEST(SyncRecordConversionTest, UndecodableSystemFieldsGiveNothing)
{
    // Absent, empty, "{}" and arbitrary bytes all fail to decode.
    const std::optional<qm::Bytes> archives[] = {std::nullopt, qm::Bytes{}, qm::Bytes{'{', '}'},
                                                 qm::Bytes{0xff, 0x00, 0x12}};
    for (const auto& data : archives) {
        const auto fields = std::make_shared<RecordField>(RecordField{"p1", data});
        EXPECT_FALSE(fields->recordFromArchive());
        BlockerProfileRecord entry(journalProfile(), SyncRecordOperation::save);
        entry.recordID = "p1";
        entry.recordField = fields;
        // A bad archive makes the conversion give nothing rather than falling back to a record
        // without an archive.
        EXPECT_FALSE(entry.convertToRecord(kZone));
    }
}

TEST(SyncRecordConversionTest, RebuiltRecordKeepsArchivedZoneAndReferencesTheArgumentZone)
{
    CustomRuleRecord entry(sampleRule("p1"), SyncRecordOperation::save);
    entry.recordField = archivedFields(serverRecord("CustomRules", "r1", "OtherZone"));
    const auto record = entry.convertToRecord(kZone);
    ASSERT_TRUE(record);
    // The record keeps the archived zone, while the reference below is built in the zone passed
    // in.
    EXPECT_EQ(record->recordID(), (CKRecordID{"r1", "OtherZone"}));
    EXPECT_EQ(record->recordChangeTag(), "17");
    EXPECT_EQ(record->stringForKey("filter"), "ads");
    EXPECT_EQ(std::get<CKReference>(*record->objectForKey("blockerProfile")).recordID,
              (CKRecordID{"p1", "DataZone"}));

    BlockerProfileRecord profileEntry(journalProfile(), SyncRecordOperation::save);
    profileEntry.recordID = "p1";
    profileEntry.recordField = archivedFields(serverRecord("Profiles", "p1", "DataZone"));
    const auto profileRecord = profileEntry.convertToRecord(kZone);
    ASSERT_TRUE(profileRecord);
    // The change tag survives from the archive; the name key holds the entry's value, since the
    // archive holds no keys.
    EXPECT_EQ(profileRecord->recordChangeTag(), "17");
    EXPECT_EQ(profileRecord->stringForKey("name"), "Work"); // the carried value, not the server's
}

} // namespace
