/*
 * Decodes fetched cloud records into profiles, rules and record fields, then sorts them against
 * the local stores into added, updated, merged and deleted lists, or resolves rejected uploads
 * against the server's versions. IncomingRecords::add decodes each record once, and
 * StoreSlice::read gathers the local items and journal rows for a set of entries with four
 * look-ups. Merge sorts the entries slice by slice into one IncomingChanges, then adds the
 * deletions, and take() moves the result out. resolveConflicts reads all its records as a single
 * slice. Any failed look-up ends mergeIncomingChanges, resolveConflicts or sortUntypedDeletions
 * with nothing, never with a partial result.
 */
#include "app/sync/IncomingMerge.h"

#include "app/sync/SyncLog.h"
#include "model/BlockerTypes.h"

#include <algorithm>
#include <span>
#include <unordered_map>

namespace qm {
namespace {

// The records whose local items and journal rows are read at once.
constexpr std::size_t kSliceRecords = 1000;

void logSkipped(std::string_view what, std::string_view name, const OptString& identifier = {})
{
    // With what "the rule record", name "abc" and identifier "x y", this gives: Sync skipped the
    // rule record "abc" naming "x y": not a usable identifier. The naming part is left out when
    // there is no identifier.
    std::string message = "Sync skipped " + std::string(what) + " \"" + std::string(name) + "\"";
    if (identifier) {
        message += " naming \"" + *identifier + "\"";
    }
    syncLog().error(message + ": not a usable identifier");
}

bool namesRecord(const OptString& identifier, const platform::ck::Record& record)
{
    // A record named "A1" whose decoded item carries "A2" is rejected, just as a missing or
    // non-alphanumeric identifier is.
    return identifier && isCloudIdentifier(*identifier) &&
           *identifier == record.recordID().recordName;
}

// The item of a record, or nothing (logged) when its identifiers are unusable.
BlockerProfilePtr profileOf(const platform::ck::Record& record)
{
    auto profile = std::make_shared<BlockerProfile>(BlockerProfile::initWithRecord(record));
    // Because of this check, every kept profile has a set identifier, and StoreSlice::read and
    // Merge dereference it unchecked.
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
    // A rule is kept only when its own identifier names the record and its profile identifier is a
    // cloud identifier; the profile does not have to exist locally.
    if (!namesRecord(rule->ruleID(), record) || !profileID || !isCloudIdentifier(*profileID)) {
        logSkipped("the rule record", record.recordID().recordName, rule->ruleID());
        return nullptr;
    }
    return rule;
}

RecordFieldPtr recordFieldOf(const platform::ck::Record& record)
{
    // Decoded for every record that add() keeps, whatever its type.
    return std::make_shared<RecordField>(RecordField::initWithRecord(record));
}

// The journal row of an updated item goes stale unless its copy is newer.
template <typename Row, typename Item>
bool behindServer(const std::shared_ptr<Row>& row, const std::shared_ptr<Item>& rowCopy,
                  const Item& server)
{
    // With a row whose copy has modDate 10 and a server modDate of 12, the row goes stale, and
    // likewise for a row with no copy. A copy at 15 keeps the row. Without a row, nothing goes
    // stale.
    return row && (!rowCopy || rowCopy->modDate() <= server.modDate());
}

const OptString& identifierOf(const BlockerProfile& profile)
{
    return profile.blockerProfileID();
}

const OptString& identifierOf(const CustomRule& rule)
{
    return rule.ruleID();
}

const OptString& identifierOf(const SyncRecordHead& row)
{
    return row.recordID;
}

template <typename Ptr> using ByIdentifier = std::unordered_map<std::string, Ptr>;

// Puts the items of the identifiers into `found` by identifier; false when
// the look-up cannot read its store.
template <typename Ptr>
[[nodiscard]] bool lookUp(const LookupAll<Ptr>& lookup, const std::vector<std::string>& identifiers,
                          ByIdentifier<Ptr>& found)
{
    // An empty list counts as success without calling the look-up, so a slice that holds no rules
    // never reads the rule stores.
    if (identifiers.empty()) {
        return true;
    }
    auto items = lookup(identifiers);
    if (!items) {
        return false;
    }
    for (auto& item : *items) {
        if (item) {
            auto identifier = identifierOf(*item).value_or("");
            // emplace keeps the first item when the look-up returns the same identifier twice.
            found.emplace(std::move(identifier), std::move(item));
        }
    }
    return true;
}

template <typename Ptr> Ptr findIn(const ByIdentifier<Ptr>& found, const std::string& identifier)
{
    const auto item = found.find(identifier);
    // A null result means the identifier has neither a local item nor a journal row in this slice.
    return item == found.end() ? nullptr : item->second;
}

// The local items and journal rows of some decoded records, read at once.
struct StoreSlice {
    // Nothing when a look-up fails.
    static std::optional<StoreSlice> read(const MergeLookups& lookups,
                                          std::span<const IncomingRecords::Entry> entries)
    {
        std::vector<std::string> profileIDs;
        std::vector<std::string> ruleIDs;
        // Entries of other record types add no identifier. The dereferences rely on add() storing
        // only entries whose identifiers passed namesRecord.
        for (const auto& entry : entries) {
            if (entry.profile) {
                profileIDs.push_back(*entry.profile->blockerProfileID());
            } else if (entry.rule) {
                ruleIDs.push_back(*entry.rule->ruleID());
            }
        }
        StoreSlice stores;
        // The look-ups short-circuit: the first one that fails skips the rest, and the whole slice
        // gives nothing.
        if (lookUp(lookups.localProfiles, profileIDs, stores.localProfiles) &&
            lookUp(lookups.profileRows, profileIDs, stores.profileRows) &&
            lookUp(lookups.localRules, ruleIDs, stores.localRules) &&
            lookUp(lookups.ruleRows, ruleIDs, stores.ruleRows)) {
            return stores;
        }
        return std::nullopt;
    }

    ByIdentifier<BlockerProfilePtr> localProfiles;
    ByIdentifier<BlockerProfileRecordPtr> profileRows;
    ByIdentifier<CustomRulePtr> localRules;
    ByIdentifier<CustomRuleRecordPtr> ruleRows;
};

class Merge {
public:
    // Only a conflict pass fills the merged lists.
    explicit Merge(MergeMode mode)
        : m_conflict(mode == MergeMode::conflict)
    {
    }

    // Sorts the entries, taking their items and record fields.
    void addEntries(std::span<IncomingRecords::Entry> entries, const StoreSlice& stores)
    {
        // The items and record fields are moved out, so the entries are spent afterwards. Every
        // entry, including one of another record type, adds its record field.
        for (auto& entry : entries) {
            if (entry.profile) {
                addProfile(std::move(entry.profile), stores);
            } else if (entry.rule) {
                addRule(std::move(entry.rule), stores);
            }
            m_changes.recordFields.push_back(std::move(entry.recordField));
        }
    }

    void addDeletions(const std::vector<std::string>& profileIDs,
                      const std::vector<std::string>& ruleIDs)
    {
        auto& details = m_changes.details;
        // A non-cloud identifier is logged. The default profile's identifier is dropped silently,
        // so it never reaches the deleted list. Rule deletions have no such exception.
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

    // Moves the accumulated changes out; it is meant to be called once, after every slice and the
    // deletions have been added.
    IncomingChanges take() { return std::move(m_changes); }

private:
    void addProfile(BlockerProfilePtr server, const StoreSlice& stores)
    {
        const auto& identifier = *server->blockerProfileID();
        auto& details = m_changes.details;
        const auto local = findIn(stores.localProfiles, identifier);
        const auto row = findIn(stores.profileRows, identifier);
        // A local modDate of 5 with a server modDate of 7 gives an update. Equal dates (5 and 5)
        // are not newer, so in a conflict pass with a journal row the local profile is merged.
        // With no local item but a journal row, nothing is added, because that row is a pending
        // local deletion.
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

    void addRule(CustomRulePtr server, const StoreSlice& stores)
    {
        const auto& identifier = *server->ruleID();
        auto& details = m_changes.details;
        const auto local = findIn(stores.localRules, identifier);
        const auto row = findIn(stores.ruleRows, identifier);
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
            // For a website-list rule, the server's version is kept with the local domains merged
            // in; any other action keeps the local version unchanged.
            if (isWebsiteListAction(server->action())) {
                server->mergeCustomRuleDomains(*local);
                details.mergedCustomRules.push_back(std::move(server));
            } else {
                details.mergedCustomRules.push_back(local);
            }
        }
    }

    const bool m_conflict;
    IncomingChanges m_changes;
};

// A server rule with a local copy, resolved.
void resolveRule(CustomRulePtr server, const CustomRulePtr& local, ConflictResolution& resolution)
{
    if (isWebsiteListAction(server->action())) {
        // The server's domains are saved before the merge so the two can be compared. If the
        // server has [a] and the local copy adds b, the result [a, b] differs and the rule goes to
        // changedRules. If the merge adds nothing, the rule goes to serverRules.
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

std::optional<ConflictResolution>
resolveConflicts(const std::vector<platform::ck::Record>& serverRecords,
                 const MergeLookups& lookups)
{
    IncomingRecords decoded;
    for (const auto& record : serverRecords) {
        decoded.add(record);
    }
    // Unlike mergeIncomingChanges, which reads 1000 records at a time, this reads all the rejected
    // records at once.
    const auto read = StoreSlice::read(lookups, decoded.entries());
    if (!read) {
        return std::nullopt;
    }
    const StoreSlice& stores = *read;
    ConflictResolution resolution;
    for (auto& entry : decoded.entries()) {
        if (entry.profile) {
            // A profile needs only its journal row to be taken as the server's version, while a
            // rule needs both a local copy and a journal row.
            if (findIn(stores.profileRows, *entry.profile->blockerProfileID())) {
                resolution.serverProfiles.push_back(std::move(entry.profile));
            }
        } else if (entry.rule) {
            const auto& identifier = *entry.rule->ruleID();
            const auto local = findIn(stores.localRules, identifier);
            if (local && findIn(stores.ruleRows, identifier)) {
                resolveRule(std::move(entry.rule), local, resolution);
            }
        }
        // Every decoded entry gives its record field, even one that the checks above skipped.
        resolution.recordFields.push_back(std::move(entry.recordField));
    }
    return resolution;
}

void IncomingRecords::add(const platform::ck::Record& record)
{
    Entry entry;
    // A record of another type still yields an entry that holds only its record field. A profile
    // or rule that fails to decode drops its whole entry, record field included.
    if (record.recordType() == BlockerProfileRecord::kRecordType) {
        entry.profile = profileOf(record);
        if (!entry.profile) {
            return;
        }
    } else if (record.recordType() == CustomRuleRecord::kRecordType) {
        entry.rule = ruleOf(record);
        if (!entry.rule) {
            return;
        }
    }
    entry.recordField = recordFieldOf(record);
    m_entries.push_back(std::move(entry));
}

bool isCloudIdentifier(std::string_view identifier)
{
    // "abc123" passes; "ab-1", "" and any non-ASCII letter fail.
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::optional<SortedDeletions> sortUntypedDeletions(const std::vector<std::string>& names,
                                                    const MergeLookups& lookups)
{
    ByIdentifier<BlockerProfilePtr> profiles;
    ByIdentifier<CustomRulePtr> rules;
    // Each name is looked up both as a profile and as a rule.
    if (!lookUp(lookups.localProfiles, names, profiles) ||
        !lookUp(lookups.localRules, names, rules)) {
        return std::nullopt;
    }
    SortedDeletions sorted;
    for (const auto& name : names) {
        // A name found as both a profile and a rule is deleted only as a profile. A name held by
        // neither is dropped.
        if (profiles.contains(name)) {
            sorted.blockerProfileIDs.push_back(name);
        } else if (rules.contains(name)) {
            sorted.ruleIDs.push_back(name);
        }
    }
    return sorted;
}

std::optional<IncomingChanges>
mergeIncomingChanges(IncomingRecords records,
                     const std::vector<std::string>& deletedBlockerProfileIDs,
                     const std::vector<std::string>& deletedCustomRuleIDs, MergeMode mode,
                     const MergeLookups& lookups)
{
    Merge merge(mode);
    const std::span<IncomingRecords::Entry> entries(records.entries());
    for (std::size_t start = 0; start < entries.size(); start += kSliceRecords) {
        // With 2500 entries, the slices start at 0, 1000 and 2000, and the last holds min(1000,
        // 500) = 500 entries. A failed read in a later slice discards the entries already sorted.
        const auto slice = entries.subspan(start, std::min(kSliceRecords, entries.size() - start));
        const auto stores = StoreSlice::read(lookups, slice);
        if (!stores) {
            return std::nullopt;
        }
        merge.addEntries(slice, *stores);
    }
    // The deletions are added after every record, so they are sorted whatever the records
    // contained.
    merge.addDeletions(deletedBlockerProfileIDs, deletedCustomRuleIDs);
    return merge.take();
}

} // namespace qm
