/*
 * Tests the records that travel as notification user info: SWCloudSync, DataImportedInfo and the
 * shared data value. Each test writes a record with userInfo() or sharedDataValue and reads it
 * back with fromUserInfo or sharedDataFromValue. A bad value anywhere makes the read return
 * nothing instead of a partial record. Other tests cover the thinning of added rules, takeUserInfo
 * releasing the added items, the deletion keys left out when zones were not fetched, and the text
 * of description().
 */
#include "app/core/NotificationRecords.h"

#include "app/core/DataImportedInfo.h"
#include "app/core/SyncService.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerProfile;
using qm::CustomRule;

// The name contains a comma, and the round trip test checks that it comes back whole.
qm::BlockerProfilePtr sampleProfile(const std::string& blockerProfileID)
{
    auto made = std::make_shared<BlockerProfile>();
    made->setBlockerProfileID(blockerProfileID);
    made->setName("Work, home");
    made->setAtAds(1);
    return made;
}

// The filter "ads" is read back after the round trip, so it shows that rule fields, and not just
// IDs, travel.
qm::CustomRulePtr sampleRule(const std::string& ruleID, const std::string& blockerProfileID)
{
    auto made = std::make_shared<CustomRule>();
    made->setRuleID(ruleID);
    made->setBlockerProfileID(blockerProfileID);
    made->setFilter("ads");
    return made;
}

TEST(NotificationRecordsTest, SWCloudSyncReadsTheFirstAddedRuleOfEachProfileAndSwitch)
{
    qm::SWCloudSync info;
    // Tracing the thinning: r1 is p1's first active rule and is kept. r2 is p1 and active again,
    // so it is dropped. r3 is p2's first rule and is kept. r4 is p1's first inactive rule and is
    // kept. r5 is dropped as a repeat for p2. r8 would be dropped as p1's second inactive rule,
    // but it is kept because it is listed as turned off. The result is r1, r3, r4, r8.
    info.addedCustomRules = {sampleRule("r1", "p1"), sampleRule("r2", "p1"),
                             sampleRule("r3", "p2"), sampleRule("r4", "p1"),
                             sampleRule("r5", "p2"), sampleRule("r8", "p1")};
    info.addedCustomRules[3]->setActive(0);
    info.addedCustomRules[5]->setActive(0);
    // Refused rules are kept whatever their place: the hub names them.
    info.turnedOffCustomRuleIDs = {"r8"};
    info.updatedCustomRules = {sampleRule("r6", "p1"), sampleRule("r7", "p1")};

    const auto read = qm::SWCloudSync::fromUserInfo(
        info.userInfo(), qm::SWCloudSync::AddedRules::firstOfEachProfileAndSwitch);

    ASSERT_TRUE(read);
    std::vector<std::string> ruleIDs;
    for (const auto& rule : read->addedCustomRules) {
        ruleIDs.push_back(rule->ruleID().value_or(""));
    }
    EXPECT_EQ(ruleIDs, (std::vector<std::string>{"r1", "r3", "r4", "r8"}));
    EXPECT_EQ(read->updatedCustomRules.size(), 2u) << "only the added rules are thinned";
    // An added-rules entry that is not an archive refuses the whole read, even in the thinning
    // mode.
    EXPECT_FALSE(qm::SWCloudSync::fromUserInfo(
        {{"addedCustomRules", platform::PlistArray{platform::PlistValue("not an archive")}}},
        qm::SWCloudSync::AddedRules::firstOfEachProfileAndSwitch));
}

TEST(NotificationRecordsTest, SWCloudSyncTravelsThroughTheUserInfo)
{
    qm::SWCloudSync info;
    info.addedBlockerProfiles = {sampleProfile("p1")};
    info.mergedBlockerProfiles = {sampleProfile("p2"), sampleProfile("p3")};
    info.updatedCustomRules = {sampleRule("r1", "p1")};
    info.deletedBlockerProfileIDs = {"p4"};
    info.deletedCustomRuleIDs = {"r2", "r3"};
    info.activeBlockerProfile = sampleProfile("p2");
    info.activeCustomRuleIDs = {"r2", "r9"};
    info.activity = true;

    // With no mode given, every added item is read back; nothing is thinned.
    const auto read = qm::SWCloudSync::fromUserInfo(info.userInfo());

    ASSERT_TRUE(read);
    ASSERT_EQ(read->addedBlockerProfiles.size(), 1u);
    EXPECT_EQ(read->addedBlockerProfiles[0]->blockerProfileID(), "p1");
    EXPECT_EQ(read->addedBlockerProfiles[0]->name(), "Work, home");
    EXPECT_EQ(read->addedBlockerProfiles[0]->atAds(), 1);
    // A list that was never filled comes back empty, not missing.
    EXPECT_TRUE(read->updatedBlockerProfiles.empty());
    ASSERT_EQ(read->mergedBlockerProfiles.size(), 2u);
    EXPECT_EQ(read->mergedBlockerProfiles[1]->blockerProfileID(), "p3");
    ASSERT_EQ(read->updatedCustomRules.size(), 1u);
    EXPECT_EQ(read->updatedCustomRules[0]->ruleID(), "r1");
    EXPECT_EQ(read->updatedCustomRules[0]->filter(), "ads");
    EXPECT_EQ(read->deletedBlockerProfileIDs, std::vector<std::string>{"p4"});
    EXPECT_EQ(read->deletedCustomRuleIDs, (std::vector<std::string>{"r2", "r3"}));
    ASSERT_TRUE(read->activeBlockerProfile);
    EXPECT_EQ(read->activeBlockerProfile->blockerProfileID(), "p2");
    EXPECT_EQ(read->activeCustomRuleIDs, (std::vector<std::string>{"r2", "r9"}));
    EXPECT_TRUE(read->activity);
}

TEST(NotificationRecordsTest, TakingTheUserInfoGivesTheSameAndLetsTheAddedItemsGo)
{
    qm::SWCloudSync info;
    info.addedBlockerProfiles = {sampleProfile("p1")};
    info.addedCustomRules = {sampleRule("r1", "p1"), sampleRule("r2", "p1")};
    info.updatedCustomRules = {sampleRule("r3", "p1")};
    info.deletedCustomRuleIDs = {"r4"};
    // The weak pointer expiring after the take proves that no shared owner of the rule remains.
    // The info has let its lists go, and neither user info holds the object itself.
    const std::weak_ptr<qm::CustomRule> added = info.addedCustomRules.front();
    const auto expected = info.userInfo();

    // The taken value equals userInfo(). Only the added profiles and added rules are emptied; the
    // updated and deleted lists stay.
    const auto taken = info.takeUserInfo();

    EXPECT_EQ(taken, expected);
    EXPECT_TRUE(info.addedBlockerProfiles.empty());
    EXPECT_TRUE(info.addedCustomRules.empty());
    EXPECT_TRUE(added.expired());
    EXPECT_EQ(info.updatedCustomRules.size(), 1u);
    EXPECT_EQ(info.deletedCustomRuleIDs, std::vector<std::string>{"r4"});
}
TEST(NotificationRecordsTest, WithoutAFetchedZoneTheDeletionKeysAreAbsentAndReadAsEmpty)
{
    qm::SWCloudSync info;
    // Without fetched zones, userInfo() leaves both deletion keys out. Reading it back gives empty
    // deletion lists and zonesFetched false.
    info.zonesFetched = false;

    const auto userInfo = info.userInfo();
    const auto read = qm::SWCloudSync::fromUserInfo(userInfo);

    EXPECT_EQ(userInfo.find("deletedBlockerProfileIDs"), nullptr);
    EXPECT_EQ(userInfo.find("deletedCustomRuleIDs"), nullptr);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->zonesFetched);
    EXPECT_TRUE(read->deletedBlockerProfileIDs.empty());
    EXPECT_TRUE(read->deletedCustomRuleIDs.empty());
}

TEST(NotificationRecordsTest, SWCloudSyncDescribesItsListsLineByLine)
{
    qm::SWCloudSync twoAdded;
    twoAdded.addedBlockerProfiles = {sampleProfile("p1"), sampleProfile("p2")};
    twoAdded.zonesFetched = false;

    qm::SWCloudSync everything;
    everything.addedBlockerProfiles = {sampleProfile("p1")};
    everything.updatedBlockerProfiles = {sampleProfile("p2"), sampleProfile("p3")};
    everything.deletedBlockerProfileIDs = {"p4", "p5", "p6"};
    everything.addedCustomRules = {sampleRule("r1", "p1")};
    everything.updatedCustomRules = {sampleRule("r2", "p1"), sampleRule("r3", "p1")};
    everything.deletedCustomRuleIDs = {"r4"};
    everything.mergedBlockerProfiles = {sampleProfile("p7")};
    everything.mergedCustomRules = {sampleRule("r5", "p7"), sampleRule("r6", "p7")};

    qm::SWCloudSync mergedRulesOnly;
    mergedRulesOnly.mergedCustomRules = {sampleRule("r5", "p7")};

    // Each line reads "label: count". The deleted lines appear only when zones were fetched.
    // "Conflict found" and the merged lines appear only when some merged list is non-empty, and an
    // empty merged list gets no line, as the case with merged rules only shows.
    const struct {
        const char* name;
        const qm::SWCloudSync& details;
        const char* description;
    } cases[] = {
        {"two added profiles, no zone fetched", twoAdded,
         "Added blocker profiles: 2\nUpdated blocker profiles: 0\n"
         "Added custom rules: 0\nUpdated custom rules: 0\n"},
        {"every list", everything,
         "Added blocker profiles: 1\nUpdated blocker profiles: 2\nDeleted blocker profiles: 3\n"
         "Added custom rules: 1\nUpdated custom rules: 2\nDeleted custom rules: 1\n"
         "Conflict found\nMerged blocker profiles: 1\nMerged custom rules: 2\n"},
        {"merged rules only", mergedRulesOnly,
         "Added blocker profiles: 0\nUpdated blocker profiles: 0\nDeleted blocker profiles: 0\n"
         "Added custom rules: 0\nUpdated custom rules: 0\nDeleted custom rules: 0\n"
         "Conflict found\nMerged custom rules: 1\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.details.description(), c.description) << c.name;
    }
}

TEST(NotificationRecordsTest, AMalformedValueRefusesTheWholeUserInfo)
{
    // Each pair places one wrong-kind value into an otherwise default user info. One case is a
    // profile archive put where rules are expected. Every case must make the whole read fail.
    const std::pair<std::string, platform::PlistValue> malformed[] = {
        {"addedBlockerProfiles", platform::PlistArray{platform::PlistValue("p1")}},
        {"updatedCustomRules", platform::PlistArray{qm::archivedRecord(*sampleProfile("p1"))}},
        {"deletedCustomRuleIDs", platform::PlistArray{platform::PlistValue(7)}},
        {"activeBlockerProfile", platform::PlistValue("p1")},
        {"activeCustomRulesData", platform::PlistArray{}},
        {"activity", platform::PlistValue("yes")},
    };
    for (const auto& [key, value] : malformed) {
        SCOPED_TRACE(key);
        auto userInfo = qm::SWCloudSync().userInfo();
        userInfo.set(key, value);
        EXPECT_FALSE(qm::SWCloudSync::fromUserInfo(userInfo));
    }
}

TEST(NotificationRecordsTest, DataImportedInfoTravelsThroughTheUserInfo)
{
    // A profile, one rule and the custom-rules file type; all three are checked after the round
    // trip.
    const qm::DataImportedInfo info{
        sampleProfile("p1"), {sampleRule("r1", "p1")}, qm::DataImportedInfo::kCustomRulesFile};

    const auto read = qm::DataImportedInfo::fromUserInfo(info.userInfo());

    ASSERT_TRUE(read);
    EXPECT_EQ(read->blockerProfile->blockerProfileID(), "p1");
    ASSERT_EQ(read->customRules.size(), 1u);
    EXPECT_EQ(read->customRules[0]->ruleID(), "r1");
    EXPECT_EQ(read->fileType, qm::DataImportedInfo::kCustomRulesFile);
    // A user info holding only a file type, with no profile, is refused.
    EXPECT_FALSE(qm::DataImportedInfo::fromUserInfo({{"fileType", 2}}));

    // Skipping the rules reads the rest alike; a damaged rule then does not count.
    auto damaged = info.userInfo();
    // A rule that cannot be read refuses the default read. With Rules::skipped, the profile and
    // file type are still read and the rules come back empty.
    damaged.set("customRules", platform::PlistArray{platform::PlistValue("not a rule")});
    EXPECT_FALSE(qm::DataImportedInfo::fromUserInfo(damaged));
    const auto header =
        qm::DataImportedInfo::fromUserInfo(damaged, qm::DataImportedInfo::Rules::skipped);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->blockerProfile->blockerProfileID(), "p1");
    EXPECT_TRUE(header->customRules.empty());
    EXPECT_EQ(header->fileType, qm::DataImportedInfo::kCustomRulesFile);
}

TEST(NotificationRecordsTest, SharedDataKeepsEveryField)
{
    qm::SWSharedData sharedData;
    // Every field is given a value, so that encoding the read-back record again and comparing it
    // with the first encoding covers all of them.
    sharedData.setActiveProfileID("p1");
    sharedData.setTimestamps("1.5,2.5");
    sharedData.setProfiles("One,Two");
    sharedData.setProfileIDs("p1,p2");
    sharedData.setProfileUpdates("3.000000,4.000000");
    sharedData.setStatus(0);
    sharedData.setAddDate(9.25);
    sharedData.setAppVersion("2.0");
    sharedData.setExtVersion("1.9");
    sharedData.setDomainStatus("1,0,-1");
    sharedData.setReload(1);

    const auto value = qm::sharedDataValue(sharedData);
    const auto read = qm::sharedDataFromValue(&value);

    ASSERT_TRUE(read);
    EXPECT_EQ(qm::sharedDataValue(*read), value);
    // A null value reads as nothing. So does a status stored as a string instead of a number.
    EXPECT_FALSE(qm::sharedDataFromValue(nullptr));
    auto wrongKind = *value.get<platform::PlistDictionary>();
    wrongKind.set("status", "0");
    const platform::PlistValue wrong(wrongKind);
    EXPECT_FALSE(qm::sharedDataFromValue(&wrong));
}

} // namespace
