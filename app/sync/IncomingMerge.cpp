#include "app/sync/IncomingMerge.h"

#include "app/sync/SyncLog.h"
#include "model/BlockerTypes.h"

#include <algorithm>

namespace qm {
namespace {

void logSkipped(std::string_view what, std::string_view name, const OptString& identifier = {})
{
    std::string message = "Sync skipped " + std::string(what) + " \"" + std::string(name) + "\"";
    if (identifier) {
        message += " naming \"" + *identifier + "\"";
    }
    syncLog().error(message + ": not a usable identifier");
}

bool namesRecord(const OptString& identifier, const platform::ck::Record& record)
{
    return identifier && isCloudIdentifier(*identifier) &&
           *identifier == record.recordID().recordName;
}

// The item of a record, or nothing (logged) when its identifiers are unusable.
BlockerProfilePtr profileOf(const platform::ck::Record& record)
{
    auto profile = std::make_shared<BlockerProfile>(BlockerProfile::initWithRecord(record));
    if (!namesRecord(profile->blockerProfileID(), record)) {
        logSkipped("the profile record", record.recordID().recordName, profile->blockerProfileID());
        return nullptr;
    }
    return profile;
}

CustomRulePtr ruleOf(const platform::ck::Record& record)
{
    auto rule = std::make_shared<CustomRule>(CustomRule::initWithRecord(record));
    const auto& profileID = rule->blockerProfileID();
    if (!namesRecord(rule->ruleID(), record) || !profileID || !isCloudIdentifier(*profileID)) {
        logSkipped("the rule record", record.recordID().recordName, rule->ruleID());
        return nullptr;
    }
    return rule;
}

RecordFieldPtr recordFieldOf(const platform::ck::Record& record)
{
    return std::make_shared<RecordField>(RecordField::initWithRecord(record));
}

// The journal row of an updated item goes stale unless its copy is newer.
template <typename Row, typename Item>
bool behindServer(const std::shared_ptr<Row>& row, const std::shared_ptr<Item>& rowCopy,
                  const Item& server)
{
    return row && (!rowCopy || rowCopy->modDate() <= server.modDate());
}

class Merge {
public:
    Merge(bool conflict, const MergeLookups& lookups)
        : m_conflict(conflict)
        , m_lookups(lookups)
    {
    }

    void addRecord(const platform::ck::Record& record)
    {
        if (record.recordType() == BlockerProfileRecord::kRecordType) {
            addProfile(record);
        } else if (record.recordType() == CustomRuleRecord::kRecordType) {
            addRule(record);
        } else {
            addRecordField(record);
        }
    }

    void addDeletions(const std::vector<std::string>& profileIDs,
                      const std::vector<std::string>& ruleIDs)
    {
        auto& details = m_changes.details;
        for (const auto& identifier : profileIDs) {
            if (!isCloudIdentifier(identifier)) {
                logSkipped("the profile deletion", identifier);
            } else if (identifier != BlockerProfile::kDefaultProfileID) {
                details.deletedBlockerProfileIDs.push_back(identifier);
            }
        }
        for (const auto& identifier : ruleIDs) {
            if (isCloudIdentifier(identifier)) {
                details.deletedCustomRuleIDs.push_back(identifier);
            } else {
                logSkipped("the rule deletion", identifier);
            }
        }
    }

    IncomingChanges take() { return std::move(m_changes); }

private:
    void addRecordField(const platform::ck::Record& record)
    {
        m_changes.recordFields.push_back(recordFieldOf(record));
    }

    void addProfile(const platform::ck::Record& record)
    {
        auto server = profileOf(record);
        if (!server) {
            return;
        }
        addRecordField(record);
        const auto& identifier = *server->blockerProfileID();
        auto& details = m_changes.details;
        const auto local = m_lookups.localProfile(identifier);
        const auto row = m_lookups.profileRow(identifier);
        if (!local) {
            if (!row) {
                details.addedBlockerProfiles.push_back(std::move(server));
            }
        } else if (server->modDate() > local->modDate()) {
            if (behindServer(row, row ? row->blockerProfile : nullptr, *server)) {
                m_changes.staleProfileRows.push_back(row);
            }
            details.updatedBlockerProfiles.push_back(std::move(server));
        } else if (m_conflict && row) {
            details.mergedBlockerProfiles.push_back(local);
        }
    }

    void addRule(const platform::ck::Record& record)
    {
        auto server = ruleOf(record);
        if (!server) {
            return;
        }
        addRecordField(record);
        const auto& identifier = *server->ruleID();
        auto& details = m_changes.details;
        const auto local = m_lookups.localRule(identifier);
        const auto row = m_lookups.ruleRow(identifier);
        if (!local) {
            if (!row) {
                details.addedCustomRules.push_back(std::move(server));
            }
        } else if (server->modDate() > local->modDate()) {
            if (behindServer(row, row ? row->customRule : nullptr, *server)) {
                m_changes.staleRuleRows.push_back(row);
            }
            details.updatedCustomRules.push_back(std::move(server));
        } else if (m_conflict && row) {
            if (isWebsiteListAction(server->action())) {
                server->mergeCustomRuleDomains(*local);
                details.mergedCustomRules.push_back(std::move(server));
            } else {
                details.mergedCustomRules.push_back(local);
            }
        }
    }

    const bool m_conflict;
    const MergeLookups& m_lookups;
    IncomingChanges m_changes;
};

// A server rule with a local copy, resolved.
void resolveRule(CustomRulePtr server, const CustomRulePtr& local, ConflictResolution& resolution)
{
    if (isWebsiteListAction(server->action())) {
        const auto serverWebsites = server->domains();
        server->mergeCustomRuleDomains(*local);
        (server->domains() == serverWebsites ? resolution.serverRules : resolution.changedRules)
            .push_back(std::move(server));
    } else if (local->isEqual(*server)) {
        resolution.serverRules.push_back(std::move(server));
    } else {
        resolution.changedRules.push_back(local);
    }
}

} // namespace

ConflictResolution resolveConflicts(const std::vector<platform::ck::Record>& serverRecords,
                                    const MergeLookups& lookups)
{
    ConflictResolution resolution;
    for (const auto& record : serverRecords) {
        if (record.recordType() == BlockerProfileRecord::kRecordType) {
            auto server = profileOf(record);
            if (!server) {
                continue;
            }
            if (lookups.profileRow(*server->blockerProfileID())) {
                resolution.serverProfiles.push_back(std::move(server));
            }
        } else if (record.recordType() == CustomRuleRecord::kRecordType) {
            auto server = ruleOf(record);
            if (!server) {
                continue;
            }
            const auto& identifier = *server->ruleID();
            const auto local = lookups.localRule(identifier);
            if (local && lookups.ruleRow(identifier)) {
                resolveRule(std::move(server), local, resolution);
            }
        }
        resolution.recordFields.push_back(recordFieldOf(record));
    }
    return resolution;
}

bool isCloudIdentifier(std::string_view identifier)
{
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

IncomingChanges mergeIncomingChanges(const std::vector<platform::ck::Record>& records,
                                     const std::vector<std::string>& deletedBlockerProfileIDs,
                                     const std::vector<std::string>& deletedCustomRuleIDs,
                                     bool conflict, const MergeLookups& lookups)
{
    Merge merge(conflict, lookups);
    for (const auto& record : records) {
        merge.addRecord(record);
    }
    merge.addDeletions(deletedBlockerProfileIDs, deletedCustomRuleIDs);
    return merge.take();
}

} // namespace qm
