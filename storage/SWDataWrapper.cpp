#include "storage/SWDataWrapper.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace qm {
namespace {

// A turn on a store: one block on its queue running `writes` in one
// transaction, then `afterCommit` while the queue is still held.
template <typename Writes, typename AfterCommit>
void transactionTurn(SWDatabase& database, const Writes& writes, const AfterCommit& afterCommit)
{
    database.queue().sync([&] {
        database.beginTransaction();
        writes();
        database.commitTransaction();
        afterCommit();
    });
}

template <typename Writes> void transactionTurn(SWDatabase& database, const Writes& writes)
{
    transactionTurn(database, writes, [] {});
}

std::vector<CustomRuleSearch> searchRows(const std::vector<CustomRulePtr>& rules)
{
    std::vector<CustomRuleSearch> rows;
    rows.reserve(rules.size());
    for (const auto& rule : rules) {
        rows.push_back(CustomRuleSearch::initWithCustomRule(*rule));
    }
    return rows;
}

// How profiles and custom rules are journaled.
struct ProfileJournal {
    using Item = BlockerProfile;
    using ItemPtr = BlockerProfilePtr;
    using Record = BlockerProfileRecord;
    using RecordPtr = BlockerProfileRecordPtr;

    static const OptString& identifier(const Item& item) { return item.blockerProfileID(); }
    static ItemPtr placeholder(const std::string& identifier)
    {
        auto profile = std::make_shared<BlockerProfile>();
        profile->setBlockerProfileID(identifier);
        return profile;
    }
    static bool isJournaled(SWCloudDatabase& journal, std::string_view identifier)
    {
        return journal.getBlockerProfileRecord(identifier) != nullptr;
    }
    static void add(SWCloudDatabase& journal, const std::vector<RecordPtr>& records)
    {
        journal.addBlockerProfileRecords(records);
    }
    static void renew(SWCloudDatabase& journal, const std::vector<RecordPtr>& records)
    {
        journal.updateBlockerProfileRecords(records, true);
    }
};

struct RuleJournal {
    using Item = CustomRule;
    using ItemPtr = CustomRulePtr;
    using Record = CustomRuleRecord;
    using RecordPtr = CustomRuleRecordPtr;

    static const OptString& identifier(const Item& item) { return item.ruleID(); }
    static ItemPtr placeholder(const std::string& identifier)
    {
        auto rule = std::make_shared<CustomRule>();
        rule->setRuleID(identifier);
        return rule;
    }
    static bool isJournaled(SWCloudDatabase& journal, std::string_view identifier)
    {
        return journal.getCustomRuleRecord(identifier) != nullptr;
    }
    static void add(SWCloudDatabase& journal, const std::vector<RecordPtr>& records)
    {
        journal.addCustomRuleRecords(records);
    }
    static void renew(SWCloudDatabase& journal, const std::vector<RecordPtr>& records)
    {
        journal.updateCustomRuleRecords(records, true);
    }
};

} // namespace

SWDataWrapper::SWDataWrapper(const SyncSwitch& syncSwitch, SWDataDatabase& dataDatabase,
                             SWCloudDatabase& cloudDatabase, SWSearchDatabase& searchDatabase)
    : m_syncSwitch(syncSwitch)
    , m_dataDatabase(dataDatabase)
    , m_cloudDatabase(cloudDatabase)
    , m_searchDatabase(searchDatabase)
{
}

void SWDataWrapper::addBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles)
{
    transactionTurn(
        m_dataDatabase, [&] { m_dataDatabase.addBlockerProfiles(profiles, false); },
        [&] { journalBlockerProfiles(profiles, SyncRecordOperation::save); });
}

void SWDataWrapper::updateBlockerProfilesDetails(const std::vector<BlockerProfilePtr>& profiles)
{
    transactionTurn(
        m_dataDatabase, [&] { m_dataDatabase.updateBlockerProfiles(profiles, false); },
        [&] { journalBlockerProfiles(profiles, SyncRecordOperation::save); });
}

void SWDataWrapper::removeBlockerProfilesDetails(const std::vector<std::string>& blockerProfileIDs)
{
    // The rules go by their profile in the transaction that removes it, so a
    // rule added meanwhile is not left without its profile; their identifiers
    // are read in the same turn only for the sync journal.
    std::vector<std::string> ruleIDs;
    transactionTurn(
        m_dataDatabase,
        [&] {
            for (const auto& blockerProfileID : blockerProfileIDs) {
                for (const auto& rule : m_dataDatabase.getCustomRulesInTurn(blockerProfileID)) {
                    ruleIDs.push_back(rule->ruleID().value_or(""));
                }
                m_dataDatabase.removeBlockerProfile(blockerProfileID);
            }
            m_dataDatabase.removeCustomRulesByBlockerProfileIDs(blockerProfileIDs);
        },
        [&] {
            transactionTurn(m_searchDatabase, [&] {
                m_searchDatabase.removeCustomRulesSearchByBlockerProfileIDs(blockerProfileIDs);
            });
            journalBlockerProfileDeletions(blockerProfileIDs);
            journalCustomRuleDeletions(ruleIDs);
        });
}

void SWDataWrapper::addCustomRulesDetails(const std::vector<CustomRulePtr>& rules)
{
    const auto rows = searchRows(rules);
    transactionTurn(
        m_dataDatabase, [&] { insertCustomRules(rules); },
        [&] { indexAddedCustomRules(rules, rows); });
}

void SWDataWrapper::updateCustomRulesDetails(const std::vector<CustomRulePtr>& rules)
{
    transactionTurn(
        m_dataDatabase, [&] { m_dataDatabase.updateCustomRules(rules, false); },
        [&] { indexUpdatedCustomRules(rules); });
}

bool SWDataWrapper::changeCustomRulesDetails(
    const std::function<std::optional<CustomRuleChanges>()>& decide)
{
    return m_dataDatabase.queue().sync([&] {
        const auto changes = decide();
        if (!changes) {
            return false;
        }
        m_dataDatabase.beginTransaction();
        insertCustomRules(changes->added);
        m_dataDatabase.updateCustomRules(changes->updated, false);
        m_dataDatabase.commitTransaction();
        if (!changes->added.empty()) {
            indexAddedCustomRules(changes->added, searchRows(changes->added));
        }
        if (!changes->updated.empty()) {
            indexUpdatedCustomRules(changes->updated);
        }
        return true;
    });
}

void SWDataWrapper::insertCustomRules(const std::vector<CustomRulePtr>& rules)
{
    const std::vector<CustomRulePtr> newestFirst(rules.rbegin(), rules.rend());
    m_dataDatabase.addCustomRules(newestFirst, false);
}

void SWDataWrapper::indexAddedCustomRules(const std::vector<CustomRulePtr>& rules,
                                          const std::vector<CustomRuleSearch>& rows)
{
    transactionTurn(m_searchDatabase, [&] { m_searchDatabase.addCustomRulesSearch(rows); });
    journalCustomRules(rules, SyncRecordOperation::save);
}

void SWDataWrapper::indexUpdatedCustomRules(const std::vector<CustomRulePtr>& rules)
{
    if (rules.size() <= kSearchUpdateLimit) {
        const auto rows = searchRows(rules);
        transactionTurn(m_searchDatabase, [&] { m_searchDatabase.updateCustomRulesSearch(rows); });
    } else {
        // This turn holds the profile store: read in it, not through its queue.
        const std::string blockerProfileID = rules.front()->blockerProfileID().value_or("");
        replaceProfileSearch(blockerProfileID,
                             m_dataDatabase.getCustomRulesInTurn(blockerProfileID));
        platform::generalLog().debug("Finished updating search");
    }
    journalCustomRules(rules, SyncRecordOperation::save);
}

void SWDataWrapper::removeCustomRulesDetails(const std::vector<std::string>& ruleIDs)
{
    transactionTurn(
        m_dataDatabase, [&] { m_dataDatabase.removeCustomRules(ruleIDs); },
        [&] {
            transactionTurn(m_searchDatabase,
                            [&] { m_searchDatabase.removeSpecificCustomRulesSearch(ruleIDs); });
            journalCustomRuleDeletions(ruleIDs);
        });
}

void SWDataWrapper::addCurrentCustomRulesSearch(std::string_view blockerProfileID)
{
    replaceProfileSearch(blockerProfileID, m_dataDatabase.getCustomRules(blockerProfileID));
}

void SWDataWrapper::replaceProfileSearch(std::string_view blockerProfileID,
                                         const std::vector<CustomRulePtr>& rules)
{
    const auto rows = searchRows(rules);
    transactionTurn(m_searchDatabase, [&] {
        m_searchDatabase.removeCustomRulesSearchByBlockerProfileIDs(
            {std::string(blockerProfileID)});
        m_searchDatabase.addCustomRulesSearch(rows);
    });
}

void SWDataWrapper::addRecordsDetails(
    const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
    const std::vector<CustomRuleRecordPtr>& customRuleRecords)
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.addBlockerProfileRecords(blockerProfileRecords);
        m_cloudDatabase.addCustomRuleRecords(customRuleRecords);
    });
}

void SWDataWrapper::removeRecordsDetails(double time)
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.removeBlockerProfileRecordsBefore(time);
        m_cloudDatabase.removeCustomRuleRecordsBefore(time);
    });
}

void SWDataWrapper::removeSpecificRecordDetails(double time,
                                                const std::vector<std::string>& blockerProfileIDs,
                                                const std::vector<std::string>& customRuleIDs)
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.removeBlockerProfileRecords(blockerProfileIDs, time);
        m_cloudDatabase.removeCustomRuleRecords(customRuleIDs, time);
    });
}

void SWDataWrapper::processSyncRecordDetails(
    const std::vector<RecordFieldPtr>& recordFields,
    const std::vector<std::string>& deletedBlockerProfileIDs,
    const std::vector<std::string>& deletedCustomRuleIDs)
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.addRecordFields(recordFields);
        m_cloudDatabase.removeRecordFields(deletedBlockerProfileIDs);
        m_cloudDatabase.removeRecordFields(deletedCustomRuleIDs);
    });
}

void SWDataWrapper::removeAllDetails()
{
    transactionTurn(m_cloudDatabase, [&] {
        m_cloudDatabase.removeAllBlockerProfileRecords();
        m_cloudDatabase.removeAllCustomRuleRecords();
        m_cloudDatabase.removeAllRecordFields();
    });
}

void SWDataWrapper::updateRecordProcessingDetails(
    const std::vector<BlockerProfileRecordPtr>& blockerProfileRecords,
    const std::vector<CustomRuleRecordPtr>& customRuleRecords)
{
    m_cloudDatabase.queue().sync([&] {
        for (const auto& record : blockerProfileRecords) {
            record->processing = 1;
        }
        for (const auto& record : customRuleRecords) {
            record->processing = 1;
        }
        m_cloudDatabase.beginTransaction();
        m_cloudDatabase.updateBlockerProfileRecords(blockerProfileRecords, false);
        m_cloudDatabase.updateCustomRuleRecords(customRuleRecords, false);
        m_cloudDatabase.commitTransaction();
    });
}

template <typename Journal>
void SWDataWrapper::journalItems(const std::vector<typename Journal::ItemPtr>& items,
                                 SyncRecordOperation operation)
{
    if (!m_syncSwitch.checkCloudStatus()) {
        return;
    }
    std::vector<typename Journal::RecordPtr> added;
    std::vector<typename Journal::RecordPtr> renewed;
    for (const auto& item : items) {
        const std::string identifier = Journal::identifier(*item).value_or("");
        auto record = std::make_shared<typename Journal::Record>(*item, operation);
        (Journal::isJournaled(m_cloudDatabase, identifier) ? renewed : added)
            .push_back(std::move(record));
    }
    transactionTurn(
        m_cloudDatabase,
        [&] {
            if (!added.empty()) {
                Journal::add(m_cloudDatabase, added);
            }
            if (!renewed.empty()) {
                Journal::renew(m_cloudDatabase, renewed);
            }
        },
        [&] { postSyncPending(); });
}

template <typename Journal>
void SWDataWrapper::journalDeletions(const std::vector<std::string>& identifiers)
{
    if (!m_syncSwitch.checkCloudStatus()) {
        return;
    }
    std::vector<typename Journal::ItemPtr> placeholders;
    placeholders.reserve(identifiers.size());
    for (const auto& identifier : identifiers) {
        placeholders.push_back(Journal::placeholder(identifier));
    }
    journalItems<Journal>(placeholders, SyncRecordOperation::delete_);
}

void SWDataWrapper::journalBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles,
                                           SyncRecordOperation operation)
{
    journalItems<ProfileJournal>(profiles, operation);
}

void SWDataWrapper::journalCustomRules(const std::vector<CustomRulePtr>& rules,
                                       SyncRecordOperation operation)
{
    journalItems<RuleJournal>(rules, operation);
}

void SWDataWrapper::journalBlockerProfileDeletions(
    const std::vector<std::string>& blockerProfileIDs)
{
    journalDeletions<ProfileJournal>(blockerProfileIDs);
}

void SWDataWrapper::journalCustomRuleDeletions(const std::vector<std::string>& ruleIDs)
{
    journalDeletions<RuleJournal>(ruleIDs);
}

void SWDataWrapper::postSyncPending()
{
    platform::defaultCenter().post(std::string(kSyncPending), this);
}

} // namespace qm
