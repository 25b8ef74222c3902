#include "storage/SyncJournalWriter.h"

namespace qm {
namespace {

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

SyncJournalWriter::SyncJournalWriter(SWCloudDatabase& journal)
    : m_journal(journal)
{
}

void SyncJournalWriter::journalBlockerProfiles(const std::vector<BlockerProfilePtr>& profiles,
                                               SyncRecordOperation operation)
{
    journalItems<ProfileJournal>(profiles, operation);
}

void SyncJournalWriter::journalCustomRules(const std::vector<CustomRulePtr>& rules,
                                           SyncRecordOperation operation)
{
    journalItems<RuleJournal>(rules, operation);
}

void SyncJournalWriter::journalBlockerProfileDeletions(
    const std::vector<std::string>& blockerProfileIDs)
{
    journalDeletions<ProfileJournal>(blockerProfileIDs);
}

void SyncJournalWriter::journalCustomRuleDeletions(const std::vector<std::string>& ruleIDs)
{
    journalDeletions<RuleJournal>(ruleIDs);
}

template <typename Journal>
void SyncJournalWriter::journalItems(const std::vector<typename Journal::ItemPtr>& items,
                                     SyncRecordOperation operation)
{
    std::vector<typename Journal::RecordPtr> added;
    std::vector<typename Journal::RecordPtr> renewed;
    for (const auto& item : items) {
        const std::string identifier = Journal::identifier(*item).value_or("");
        auto record = std::make_shared<typename Journal::Record>(*item, operation);
        (Journal::isJournaled(m_journal, identifier) ? renewed : added)
            .push_back(std::move(record));
    }
    m_journal.queue().sync([&] {
        m_journal.beginTransaction();
        if (!added.empty()) {
            Journal::add(m_journal, added);
        }
        if (!renewed.empty()) {
            Journal::renew(m_journal, renewed);
        }
        m_journal.commitTransaction();
    });
}

template <typename Journal>
void SyncJournalWriter::journalDeletions(const std::vector<std::string>& identifiers)
{
    std::vector<typename Journal::ItemPtr> placeholders;
    placeholders.reserve(identifiers.size());
    for (const auto& identifier : identifiers) {
        placeholders.push_back(Journal::placeholder(identifier));
    }
    journalItems<Journal>(placeholders, SyncRecordOperation::delete_);
}

} // namespace qm
