/*
 * Journals profile and custom rule changes through one generic routine, parameterised by a small
 * traits struct per item kind. Each public call reduces to journalItems, with deletions first
 * turning identifiers into placeholder items. journalItems gathers the identifiers, then, in the
 * journal's queue, opens a transaction and asks the journal which identifiers already have
 * records. It splits the items into records to add and records to rewrite. The two writes run in
 * order, the rewrite only after the add succeeded, and any failure makes runTransaction roll back.
 */
#include "storage/SyncJournalWriter.h"

#include "storage/StoreStatements.h"

#include <unordered_set>

namespace qm {
namespace {

// How profiles and custom rules are journaled.
struct ProfileJournal {
    using Item = BlockerProfile;
    using ItemPtr = BlockerProfilePtr;
    using Record = BlockerProfileRecord;
    using RecordPtr = BlockerProfileRecordPtr;

    // Supplies what journalItems needs of a profile: its identifier, a placeholder carrying only
    // that identifier, the lookup of journaled identifiers, and the add and rewrite of records.
    static const OptString& identifier(const Item& item) { return item.blockerProfileID(); }
    static ItemPtr placeholder(const std::string& identifier)
    {
        auto profile = std::make_shared<BlockerProfile>();
        profile->setBlockerProfileID(identifier);
        return profile;
    }
    static std::optional<std::vector<std::string>>
    journaledAmong(SWCloudDatabase& journal, const std::vector<std::string>& identifiers)
    {
        return journal.getBlockerProfileRecordIDsInTurn(identifiers);
    }
    static StoreResult add(SWCloudDatabase& journal, const std::vector<RecordPtr>& records)
    {
        return journal.addBlockerProfileRecords(records);
    }
    static StoreResult renew(SWCloudDatabase& journal, const std::vector<RecordPtr>& records)
    {
        return journal.updateBlockerProfileRecords(records, true);
    }
};

// Mirrors ProfileJournal for custom rules, using the rule identifier and the journal's custom rule
// record calls.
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
    static std::optional<std::vector<std::string>>
    journaledAmong(SWCloudDatabase& journal, const std::vector<std::string>& identifiers)
    {
        return journal.getCustomRuleRecordIDsInTurn(identifiers);
    }
    static StoreResult add(SWCloudDatabase& journal, const std::vector<RecordPtr>& records)
    {
        return journal.addCustomRuleRecords(records);
    }
    static StoreResult renew(SWCloudDatabase& journal, const std::vector<RecordPtr>& records)
    {
        return journal.updateCustomRuleRecords(records, true);
    }
};

} // namespace

SyncJournalWriter::SyncJournalWriter(SWCloudDatabase& journal)
    : m_journal(journal)
{
}

StoreResult
SyncJournalWriter::journalBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles,
                                          SyncRecordOperation operation)
{
    return journalItems<ProfileJournal>(profiles, operation);
}

StoreResult SyncJournalWriter::journalCustomRules(const std::vector<CustomRulePtr>& rules,
                                                  SyncRecordOperation operation)
{
    return journalItems<RuleJournal>(rules, operation);
}

StoreResult
SyncJournalWriter::journalBlockerProfileDeletions(const std::vector<std::string>& blockerProfileIDs)
{
    return journalDeletions<ProfileJournal>(blockerProfileIDs);
}

StoreResult SyncJournalWriter::journalCustomRuleDeletions(const std::vector<std::string>& ruleIDs)
{
    return journalDeletions<RuleJournal>(ruleIDs);
}

template <typename Journal>
StoreResult SyncJournalWriter::journalItems(const std::vector<typename Journal::ItemPtr>& items,
                                            SyncRecordOperation operation)
{
    // value_or keeps one entry per item, so identifiers[index] always matches items[index].
    std::vector<std::string> identifiers;
    identifiers.reserve(items.size());
    for (const auto& item : items) {
        identifiers.push_back(Journal::identifier(*item).value_or(""));
    }
    // The lookup and the writes run in the journal's queue, and runTransaction wraps them in BEGIN
    // and COMMIT, rolling back on any failure returned here.
    return m_journal.queue().sync([&] {
        return runTransaction(m_journal, [&] {
            // Unread rows are never taken for none: that would add a second row.
            const auto journaledIDs = Journal::journaledAmong(m_journal, identifiers);
            if (!journaledIDs) {
                return StoreResult::readFailed();
            }
            // A hash set makes each membership test below constant time on average.
            const std::unordered_set<std::string> journaled(journaledIDs->begin(),
                                                            journaledIDs->end());
            std::vector<typename Journal::RecordPtr> added;
            std::vector<typename Journal::RecordPtr> renewed;
            // For example, with items a, b and c where only b is journaled, a and c go to added
            // and b to renewed, each record built from the item and the operation.
            for (std::size_t index = 0; index < items.size(); ++index) {
                (journaled.contains(identifiers[index]) ? renewed : added)
                    .push_back(
                        std::make_shared<typename Journal::Record>(*items[index], operation));
            }
            // allOf stops at the first failure, so renewal runs only if the add succeeded; an
            // empty list skips its call and counts as success.
            return allOf(
                [&] { return added.empty() ? StoreResult() : Journal::add(m_journal, added); },
                [&] {
                    return renewed.empty() ? StoreResult() : Journal::renew(m_journal, renewed);
                });
        });
    });
}

template <typename Journal>
StoreResult SyncJournalWriter::journalDeletions(const std::vector<std::string>& identifiers)
{
    // Each placeholder holds only the identifier, so a delete record carries no other field of the
    // item.
    std::vector<typename Journal::ItemPtr> placeholders;
    placeholders.reserve(identifiers.size());
    for (const auto& identifier : identifiers) {
        placeholders.push_back(Journal::placeholder(identifier));
    }
    return journalItems<Journal>(placeholders, SyncRecordOperation::delete_);
}

} // namespace qm
