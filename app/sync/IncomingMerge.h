#pragma once

#include "app/core/SyncService.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "model/RecordField.h"
#include "platform/cloudkit/RecordZone.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What the merge reads of the stores: the local item and its journal row
// by identifier, null when there is none.
struct MergeLookups {
    std::function<BlockerProfilePtr(std::string_view)> localProfile;
    std::function<CustomRulePtr(std::string_view)> localRule;
    std::function<BlockerProfileRecordPtr(std::string_view)> profileRow;
    std::function<CustomRuleRecordPtr(std::string_view)> ruleRow;
};

// What a fetch brought, sorted against the local stores.
struct IncomingChanges {
    // One per changed record that was taken, whatever its type.
    std::vector<RecordFieldPtr> recordFields;
    // The added, updated, merged and deleted lists.
    SWCloudSync details;
    // Journal rows of updated items whose copies are not newer than the
    // server's: uploading them would undo the server's change.
    std::vector<BlockerProfileRecordPtr> staleProfileRows;
    std::vector<CustomRuleRecordPtr> staleRuleRows;
};

// A profile or rule identifier the stores accept from the cloud: one or more
// ASCII letters and digits.
bool isCloudIdentifier(std::string_view identifier);

// Sorts the changed records, in order, and the deletions:
// - a record whose identifier is not a cloud identifier or not its record
//   name, or a rule whose profile identifier is not one, is skipped (no
//   record field) and logged, as is such a deleted name;
// - no local item: added, unless a journal row waits (a local deletion);
// - a strictly newer modDate than the local item's: updated, and a journal
//   row whose copy is not newer than the record goes stale;
// - otherwise only in a conflict pass with a journal row: merged, the local
//   profile or rule, but a website rule (actions 3, 5, 7) as the server's
//   with the local websites it lacks first;
// - other record types give only their record field.
// "defaultProfile" is never deleted. The active profile and rules and the
// activity are not set here.
IncomingChanges mergeIncomingChanges(const std::vector<platform::ck::Record>& records,
                                     const std::vector<std::string>& deletedBlockerProfileIDs,
                                     const std::vector<std::string>& deletedCustomRuleIDs,
                                     bool conflict, const MergeLookups& lookups);

// The versions a resolution writes for the server records of rejected
// uploads whose identifiers still have journal rows.
struct ConflictResolution {
    // One per server record taken, whatever its type.
    std::vector<RecordFieldPtr> recordFields;
    // Written as the server holds them, keeping their dates: every profile,
    // and a rule whose kept version has the server's content.
    std::vector<BlockerProfilePtr> serverProfiles;
    std::vector<CustomRulePtr> serverRules;
    // Written stamped now, so that the other installations take them: a
    // website rule with local websites the server lacked, another rule's
    // local version that differs from the server's.
    std::vector<CustomRulePtr> changedRules;
};

// Resolves the server's versions of rejected records, skipping unusable
// identifiers as the merge does: a profile takes the server's version; a
// rule with a local copy takes the server's fields with the local websites
// first for actions 3, 5, 7, else keeps the local version.
ConflictResolution resolveConflicts(const std::vector<platform::ck::Record>& serverRecords,
                                    const MergeLookups& lookups);

} // namespace qm
