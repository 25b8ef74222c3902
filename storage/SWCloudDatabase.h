#pragma once

#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"
#include "model/RecordField.h"
#include "storage/SWDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The sync journal: the file "sync" in Documents/.Data. BlockerProfileRecords
// and CustomRuleRecords hold one pending record per changed profile or rule
// (a copy of the item; the item's own identifier is the record's recordID),
// RecordFields the archived cloud system fields of each known record.
//
// Queries and the migration run synchronously on queue() and must not be
// called from inside it. Writes run on the caller's thread: call them inside
// a block on queue(), between beginTransaction() and commitTransaction().
// Failures are logged and returned (the first of a batch, which goes on after
// an element that fails); the caller's transaction rolls back on them.
//
// Life of a record: added (addDate and modDate stamped now, processing as
// held, normally 0); changed again (update with timestamp: modDate now,
// processing 0 and failures 0); marked by the sync pass (update without
// timestamp, processing 1) or counted as refused (failures); removed after the
// upload when still marked and modDate is earlier than the pass's start, or
// when the sync pass drops it unchanged.
class SWCloudDatabase : public SWDatabase {
public:
    static SWCloudDatabase& sharedInstance();

    // Opens (or makes from the template) Documents/.Data/sync and brings a
    // file of an earlier layout to this one (processMigration).
    SWCloudDatabase();

    bool checkTables() override;
    // Adds smBanner and smBannerHide to a BlockerProfileRecords table without
    // them, then `failures` to both record tables without it; a file that has
    // them is left as it is. Every column is tried; the first failure (other
    // than a column already there) is logged and returned.
    StoreResult processMigration();

    // The record reads give nothing when the journal cannot be read (busy
    // past its time-out, damaged), logged, so that a failed read is never
    // taken for "no record".
    //
    // At most `limit` records, newest addDate first; as SQLite reads LIMIT:
    // 0 gives none, a negative limit all.
    std::optional<std::vector<BlockerProfileRecordPtr>>
    getBlockerProfileRecords(std::int64_t limit);
    // Nothing (logged) when the journal cannot be read.
    std::optional<std::int64_t> getBlockerProfileRecordsCount();
    // Null when there is none.
    std::optional<BlockerProfileRecordPtr> getBlockerProfileRecord(std::string_view recordID);
    // The records of these identifiers, in the order given, read in one
    // turn; identifiers without a record give nothing.
    std::optional<std::vector<BlockerProfileRecordPtr>>
    getBlockerProfileRecordsWithIDs(const std::vector<std::string>& recordIDs);
    // Those of the identifiers that have a record, for a caller that holds
    // queue().
    std::optional<std::vector<std::string>>
    getBlockerProfileRecordIDsInTurn(const std::vector<std::string>& recordIDs);
    // Stamps each record's addDate and modDate with the current time.
    StoreResult addBlockerProfileRecords(const std::vector<BlockerProfileRecordPtr>& records);
    // With `timestamp`, sets each record's modDate to now and processing to 0
    // and writes it. Without, writes the record only while the stored modDate
    // is still the record's: a record changed since it was read is left alone.
    StoreResult updateBlockerProfileRecords(const std::vector<BlockerProfileRecordPtr>& records,
                                            bool timestamp);
    // The marked records of the identifiers whose modDate is earlier than `time`.
    StoreResult removeBlockerProfileRecords(const std::vector<std::string>& recordIDs, double time);
    // Each record while the stored modDate is still the record's.
    StoreResult
    removeUnchangedBlockerProfileRecords(const std::vector<BlockerProfileRecordPtr>& records);
    // Every marked record whose modDate is earlier than `time`.
    StoreResult removeBlockerProfileRecordsBefore(double time);
    StoreResult removeAllBlockerProfileRecords();
    // Every record but the deletions.
    StoreResult removeAllBlockerProfileRecordsButDeletions();

    std::optional<std::vector<CustomRuleRecordPtr>> getCustomRuleRecords(std::int64_t limit);
    std::optional<std::int64_t> getCustomRuleRecordsCount();
    std::optional<CustomRuleRecordPtr> getCustomRuleRecord(std::string_view recordID);
    std::optional<std::vector<CustomRuleRecordPtr>>
    getCustomRuleRecordsWithIDs(const std::vector<std::string>& recordIDs);
    std::optional<std::vector<std::string>>
    getCustomRuleRecordIDsInTurn(const std::vector<std::string>& recordIDs);
    StoreResult addCustomRuleRecords(const std::vector<CustomRuleRecordPtr>& records);
    StoreResult updateCustomRuleRecords(const std::vector<CustomRuleRecordPtr>& records,
                                        bool timestamp);
    StoreResult removeCustomRuleRecords(const std::vector<std::string>& recordIDs, double time);
    StoreResult removeUnchangedCustomRuleRecords(const std::vector<CustomRuleRecordPtr>& records);
    StoreResult removeCustomRuleRecordsBefore(double time);
    StoreResult removeAllCustomRuleRecords();
    StoreResult removeAllCustomRuleRecordsButDeletions();

    // Inserts or replaces the fields of each record; a field without data
    // is passed over.
    StoreResult addRecordFields(const std::vector<RecordFieldPtr>& recordFields);
    // Sets the data of each record's row; a record without a row gets none,
    // a field without data is passed over.
    StoreResult updateRecordFields(const std::vector<RecordFieldPtr>& recordFields);
    // Null when there is none; an empty blob reads as no data. Nothing when
    // the journal cannot be read (logged).
    std::optional<RecordFieldPtr> getRecordField(std::string_view recordID);
    StoreResult removeRecordFields(const std::vector<std::string>& recordIDs);
    StoreResult removeAllRecordFields();

    // Row readers: a new record from the row the statement is on.
    static BlockerProfileRecordPtr blockerProfileRecordFromRow(sqlite3_stmt* statement);
    static CustomRuleRecordPtr customRuleRecordFromRow(sqlite3_stmt* statement);
    static RecordFieldPtr recordFieldFromRow(sqlite3_stmt* statement);
};

} // namespace qm
