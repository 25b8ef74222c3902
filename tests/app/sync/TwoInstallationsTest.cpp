// Two installations of one user: what one journals, carried through the cloud,
// is what the other applies.

#include "SyncTestSupport.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "support/Stored.h"

#include <variant>

#include <gtest/gtest.h>

namespace {

using platform::ck::RecordDeletion;
using platform::ck::ServerChangeToken;

using synctest::kZone;

// Carries what one installation journals over to another through a shared fake cloud. upload turns
// the sender's profile and rule journal rows into saves and deletions and sends them. fetch reads
// the zone's changes since the last token into a sync details value and applies it on the
// receiver. Each test calls upload on the deleting side and then fetch on the receiving side, so
// every fetch sees the batch just sent.
class TwoInstallationsTest : public synctest::SyncTest {
protected:
    TwoInstallationsTest()
    {
        for (auto* installation : {&m_deleting, &m_receiving}) {
            installation->setSyncSwitch(true);
        }
        // The zone is made once, through the deleting side's caller. The receiving side reads that
        // same zone because both installations sit on the one backend.
        EXPECT_FALSE(m_server.modifyZones(m_deleting.caller(), {{{kZone}}}, {}).error);
    }

    // Sends the installation's journal to the cloud as it stands, then
    // empties it (the upload of a pass, without its conflicts).
    void upload(synctest::Installation& installation)
    {
        std::vector<platform::CKRecord> saves;
        std::vector<platform::CKRecordID> deletes;
        // Profiles and rules share this lambda through its generic parameter. ASSERT_TRUE only
        // returns from the lambda, so an unconvertible row adds nothing but the remaining rows are
        // still added. A deletion sends only its record ID; a save sends the whole record.
        const auto add = [&](const auto& record) {
            const auto converted = record->convertToRecord(kZone);
            ASSERT_TRUE(converted);
            if (record->operation == qm::SyncRecordOperation::save) {
                saves.push_back(*converted);
            } else {
                deletes.push_back(converted->recordID());
            }
        };
        // Profile rows are added before rule rows, so the saves and deletions keep that order.
        const auto profileRecords = installation.journal().getBlockerProfileRecords(-1).value();
        for (const auto& record : profileRecords) {
            add(record);
        }
        const auto ruleRecords = installation.journal().getCustomRuleRecords(-1).value();
        for (const auto& record : ruleRecords) {
            add(record);
        }
        // The journal is emptied only after the cloud accepts the batch. If modifyRecords fails,
        // the assertion returns first and the rows stay.
        ASSERT_FALSE(m_server.modifyRecords(installation.caller(), saves, deletes).error);
        EXPECT_STORED(installation.controller().swDataWrapper().removeAllDetails());
    }

    // Fetches the zone's changes since the last fetch and applies them (the
    // merge of a pass for items that are new or gone).
    void fetch(synctest::Installation& installation)
    {
        // m_token is empty on the first fetch, so the whole zone comes back. Later fetches start
        // at the token saved below.
        const auto result = m_server.fetchZoneChanges(installation.caller(), {{{kZone}, m_token}});
        ASSERT_FALSE(result.error);
        qm::SWCloudSync details;
        for (const auto& page : result.zones.front().pages) {
            for (const auto& change : page.changes) {
                // A deletion carries only its type and ID, so the record type picks the list:
                // "Profiles" goes to the profile IDs, and any other type goes to the rule IDs.
                if (const auto* deletion = std::get_if<RecordDeletion>(&change)) {
                    (deletion->recordType == "Profiles" ? details.deletedBlockerProfileIDs
                                                        : details.deletedCustomRuleIDs)
                        .push_back(deletion->recordID.recordName);
                } else if (const auto& record = std::get<platform::CKRecord>(change);
                           record.recordType() == "Profiles") {
                    // Each fetched record is rebuilt as an item from the record's own fields.
                    details.addedBlockerProfiles.push_back(std::make_shared<qm::BlockerProfile>(
                        qm::BlockerProfile::initWithRecord(record)));
                } else {
                    details.addedCustomRules.push_back(
                        std::make_shared<qm::CustomRule>(qm::CustomRule::initWithRecord(record)));
                }
            }
        }
        // The token is kept before the details are applied. The next fetch therefore starts after
        // these changes even if applying them fails.
        m_token = result.zones.front().finalToken;
        EXPECT_STORED(installation.controller().dataWrapper().processSyncDetails(details));
    }

    // Both installations are built on the base fixture's m_backend, and the base is constructed
    // before these members.
    synctest::Installation m_deleting{m_backend};
    synctest::Installation m_receiving{m_backend};
    std::optional<ServerChangeToken> m_token;
};

// p1 owns r1 and r2, and p2 owns r3. The counts for p2 show that only p1's rows went.
TEST_F(TwoInstallationsTest, AProfileDeletedOnOneLeavesNoRulesOrSearchRowsOnTheOther)
{
    auto& frontEnd = m_deleting.controller().swDataWrapper();
    EXPECT_STORED(frontEnd.addBlockerProfilesDetails(
        {synctest::makeProfile("p1"), synctest::makeProfile("p2")}));
    EXPECT_STORED(frontEnd.addCustomRulesDetails({synctest::makeRule("r1", "p1"),
                                                  synctest::makeRule("r2", "p1"),
                                                  synctest::makeRule("r3", "p2")}));
    upload(m_deleting);
    fetch(m_receiving);
    // The first round gives the receiver p1's two rules and two search rows. The empty checks
    // after the deletion therefore show rows removed, not rows that never arrived.
    ASSERT_EQ(m_receiving.database().getCustomRules("p1").value().size(), 2U);
    ASSERT_EQ(m_receiving.searchDatabase().getCustomRulesSearch("p1").size(), 2U);

    EXPECT_STORED(frontEnd.removeBlockerProfilesDetails({"p1"}));
    // The deleting side journals the profile's rules as deleted too.
    EXPECT_EQ(m_deleting.journal().getCustomRuleRecord("r1").value()->operation,
              qm::SyncRecordOperation::delete_);
    // This second round carries the deletion of p1 together with the deletions of its rules.
    upload(m_deleting);
    fetch(m_receiving);

    auto& database = m_receiving.database();
    EXPECT_FALSE(database.getBlockerProfile("p1").value());
    EXPECT_TRUE(database.getCustomRules("p1").value().empty());
    EXPECT_TRUE(m_receiving.searchDatabase().getCustomRulesSearch("p1").empty());
    // p2 survives the deletion of p1, along with its one rule and its one search row.
    EXPECT_TRUE(database.getBlockerProfile("p2").value());
    EXPECT_EQ(database.getCustomRules("p2").value().size(), 1U);
    EXPECT_EQ(m_receiving.searchDatabase().getCustomRulesSearch("p2").size(), 1U);
}

} // namespace
