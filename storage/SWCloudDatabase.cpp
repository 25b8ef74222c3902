/*
 * Keeps a sync journal in its own database file. It has two record tables, one for blocker
 * profiles and one for custom rules, and a RecordFields table of blobs keyed by record ID. Each
 * record row starts with recordID, operation, addDate and modDate. The item's own columns follow,
 * then processing and failures. Reads go through queue().sync and are turned into shared records
 * by the FromRow readers. Writes go through runBatch or runStatement with a binder. The binder
 * must fill the placeholders in statement order: SET values first, then the WHERE key.
 */
#include "storage/SWCloudDatabase.h"

#include "model/DateUtilities.h"
#include "platform/NoDestructor.h"
#include "storage/ModelColumns.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <algorithm>

namespace qm {
namespace {

constexpr const char* kCloudQueueLabel = "com.kestrelmoor.osx.Quillmere.CloudDatabaseQueue";
constexpr std::string_view kProfileRecords = "BlockerProfileRecords";
constexpr std::string_view kRuleRecords = "CustomRuleRecords";
constexpr std::string_view kRecordWithoutItem = "record without item";

// The columns of the record rows, and their positions.
constexpr int kRecordIDColumn = 0;
// Column positions in a profile row as "SELECT *" returns it. The same table order is what the
// column-less profile INSERT relies on. There are 4 journal fields and 13 settings from column 4,
// then item addDate 17, item modDate 18, processing 19, smBanner 20, smBannerHide 21 and failures
// 22.
constexpr int kOperationColumn = 1;
constexpr int kAddDateColumn = 2;
constexpr int kModDateColumn = 3;
constexpr int kItemColumn = 4;
constexpr int kProfileItemAddDateColumn = 17;
constexpr int kProfileItemModDateColumn = 18;
constexpr int kProfileProcessingColumn = 19;
constexpr int kProfileRecordBannerColumn = 20;
constexpr int kProfileFailuresColumn = 22;
// These positions count in ruleRecordColumns' list, not the table's. The 4 journal fields plus the
// rule columns from 4 put processing at 22, so the constants assume customRuleColumns names 18
// columns.
constexpr int kRuleProcessingColumn = 22;
constexpr int kRuleFailuresColumn = 23;

constexpr std::string_view kProfileRecordColumns = "*";
// The custom rule between the journal's own fields; the rule's dates are
// rAddDate and rModDate.
const std::string& ruleRecordColumns()
{
    // Built once, on first use, and reused by every custom-rule select and insert.
    static const std::string columns = "recordID, operation, addDate, modDate, " +
                                       customRuleColumns("rAddDate", "rModDate") +
                                       ", processing, failures";
    return columns;
}

// The statements that read and delete both kinds of record alike; `table` is
// one of the two constant table names, `columns` its record columns.
std::string selectNewest(std::string_view table, std::string_view columns, std::int64_t limit)
{
    // The limit is part of the statement text, as SQLite reads it.
    return "SELECT " + std::string(columns) + " FROM " + std::string(table) +
           " ORDER BY addDate DESC LIMIT " + std::to_string(limit);
}

std::string selectCount(std::string_view table)
{
    // Counts every row of the table, whatever its operation or processing state.
    return "SELECT COUNT(*) FROM " + std::string(table);
}

std::string selectRecord(std::string_view table, std::string_view columns)
{
    return "SELECT " + std::string(columns) + " FROM " + std::string(table) + " WHERE recordID=?";
}

std::string removeMarkedRecord(std::string_view table)
{
    // A row goes only when it is marked processing=1 and was last changed before `time`.
    // stampChanged sets processing back to 0, so a record changed locally after marking stays in
    // the journal.
    return "DELETE FROM " + std::string(table) +
           " WHERE recordID=? AND modDate < ? AND processing=1";
}

std::string removeMarkedRecords(std::string_view table)
{
    return "DELETE FROM " + std::string(table) + " WHERE modDate < ? AND processing=1";
}

std::string removeUnchangedRecord(std::string_view table)
{
    // Exact equality with the modDate the caller read, so a row renewed since then does not match
    // and is kept.
    return "DELETE FROM " + std::string(table) + " WHERE recordID=? AND modDate=?";
}

std::string removeAll(std::string_view table)
{
    return "DELETE FROM " + std::string(table);
}

std::string removeAllButDeletions(std::string_view table)
{
    // IS NOT also matches a NULL operation: a row with operation NULL is removed, while rows
    // holding delete_ stay.
    return removeAll(table) + " WHERE operation IS NOT " +
           std::to_string(static_cast<std::int64_t>(SyncRecordOperation::delete_));
}

// Without a timestamp an update is the sync pass marking what it read: it
// must not overwrite a record that a local change renewed meanwhile.
std::string updateCondition(bool timestamp)
{
    return timestamp ? " WHERE recordID=?" : " WHERE recordID=? AND modDate=?";
}

template <typename Record>
void bindUpdateKey(ParameterBinder& binder, const Record& record, bool timestamp)
{
    // The key goes after the SET values because its placeholders close the statement. Without a
    // timestamp the second key is the modDate as read.
    binder.textOrEmpty(record.recordID);
    if (!timestamp) {
        binder.real(record.modDate);
    }
}

template <typename Record> void stampAdded(Record& record)
{
    // New records get addDate and modDate from the moment they are journaled, whatever they held
    // before.
    record.addDate = currentTimestamp();
    record.modDate = currentTimestamp();
}

template <typename Record> void stampChanged(Record& record)
{
    record.modDate = currentTimestamp();
    // A local change clears the sync marks. Such a record is no longer matched by processing=1
    // deletes and starts again with no failures.
    record.processing = 0;
    record.failures = 0;
}

StoreResult removeMarked(SWDatabase& database, std::string_view table,
                         const std::vector<std::string>& recordIDs, double time)
{
    // One DELETE per identifier, each bound with the same cutoff time.
    return runBatch(database, removeMarkedRecord(table), recordIDs,
                    [time](ParameterBinder& binder, const std::string& recordID) {
                        binder.text(recordID).real(time);
                    });
}

template <typename Record>
StoreResult removeUnchanged(SWDatabase& database, std::string_view table,
                            const std::vector<std::shared_ptr<Record>>& records)
{
    return runBatch(database, removeUnchangedRecord(table), records,
                    [](ParameterBinder& binder, const std::shared_ptr<Record>& record) {
                        binder.textOrEmpty(record->recordID).real(record->modDate);
                    });
}

StoreResult removeMarkedBefore(SWDatabase& database, std::string_view table, double time)
{
    return runStatement(database, removeMarkedRecords(table),
                        [time](ParameterBinder& binder) { binder.real(time); });
}

// Those of the identifiers that have a row in the table, within the caller's
// transaction.
std::optional<std::vector<std::string>> recordIDsAmong(SWDatabase& database, std::string_view table,
                                                       const std::vector<std::string>& recordIDs)
{
    // Unlike the other reads, this does not go through queue().sync. It runs on whatever thread
    // and transaction the caller is in.
    return readRowsForEach(
        database, selectRecord(table, "recordID"), recordIDs, kBindEachIdentifier,
        [](sqlite3_stmt* statement) { return SWDatabase::columnText(statement, 0); });
}

// The journal's own fields at the start of every record row.
template <typename Record> void readRecordHead(sqlite3_stmt* statement, Record& record)
{
    record.recordID = SWDatabase::columnText(statement, kRecordIDColumn);
    // The stored integer is cast straight to SyncRecordOperation, with no range check.
    record.operation = static_cast<SyncRecordOperation>(columnInteger(statement, kOperationColumn));
    record.addDate = columnReal(statement, kAddDateColumn);
    record.modDate = columnReal(statement, kModDateColumn);
}

template <typename Record> void bindRecordHead(ParameterBinder& binder, const Record& record)
{
    // Four placeholders in the order of the first four record columns: recordID, operation,
    // addDate, modDate.
    binder.textOrEmpty(record.recordID)
        .integer(rawValue(record.operation))
        .real(record.addDate)
        .real(record.modDate);
}

// The fields that carry system fields; the others are passed over.
std::vector<RecordFieldPtr> fieldsWithData(const std::vector<RecordFieldPtr>& recordFields)
{
    std::vector<RecordFieldPtr> withData;
    // Null pointers and fields without data are dropped, so the binders below can dereference
    // field->data.
    std::copy_if(recordFields.begin(), recordFields.end(), std::back_inserter(withData),
                 [](const RecordFieldPtr& field) { return field && field->data; });
    return withData;
}

} // namespace

SWCloudDatabase& SWCloudDatabase::sharedInstance()
{
    // Never destroyed: work on a global queue (a sync pass) may still use it at exit.
    static platform::NoDestructor<SWCloudDatabase> database;
    return database.get();
}

// Opens the "sync" file in dataFolder() with its own serial queue; work on this database goes
// through that queue.
SWCloudDatabase::SWCloudDatabase()
    : SWDatabase("sync", dataFolder(), kCloudQueueLabel)
{
    // A journal write that failed is told, and the next change journals
    // again once the file can be written.
    reopenAfterFailedWrites();
    // Connected before the migration, which runs its column additions on this connection.
    connect();
    // A file of an earlier layout, whichever build wrote it, gets the columns
    // every journal write of this one binds. A failure is logged, and every
    // journal write that binds a missing column fails and reports it.
    static_cast<void>(processMigration());
}

bool SWCloudDatabase::checkTables()
{
    // All three tables must exist; a missing one is logged with the file name and the check fails.
    if (tableExists(kProfileRecords) && tableExists(kRuleRecords) && tableExists("RecordFields")) {
        return true;
    }
    databaseLog().error("Checking " + fileName() + " tables and data failed");
    return false;
}

StoreResult SWCloudDatabase::processMigration()
{
    // Each addition is wrapped in a closure, so eachOf decides how they run. All of them run
    // inside one queue().sync block.
    const auto add = [this](std::string_view table, std::string_view columnDefinition) {
        return [=, this] { return addColumnUnlessPresent(*this, table, columnDefinition); };
    };
    return queue().sync([&] {
        // The three profile additions are listed in the order the row reader expects after
        // processing: smBanner at 20, smBannerHide at 21, failures at 22.
        return eachOf(add(kProfileRecords, "smBanner INTEGER"),
                      add(kProfileRecords, "smBannerHide INTEGER"),
                      add(kProfileRecords, "failures INTEGER DEFAULT 0"),
                      add(kRuleRecords, "failures INTEGER DEFAULT 0"));
    });
}

// Profile records.

BlockerProfileRecordPtr SWCloudDatabase::blockerProfileRecordFromRow(sqlite3_stmt* statement)
{
    auto record = std::make_shared<BlockerProfileRecord>();
    readRecordHead(statement, *record);
    auto profile = std::make_shared<BlockerProfile>();
    // The item's settings start at column 4. Its own dates at 17 and 18 are kept apart from the
    // record's dates at 2 and 3.
    readProfileSettings(statement, kItemColumn, *profile);
    profile->setAddDate(columnReal(statement, kProfileItemAddDateColumn));
    profile->setModDate(columnReal(statement, kProfileItemModDateColumn));
    readProfileBanners(statement, kProfileRecordBannerColumn, *profile);
    record->blockerProfile = std::move(profile);
    record->processing = columnInteger(statement, kProfileProcessingColumn);
    record->failures = columnInteger(statement, kProfileFailuresColumn);
    return record;
}

std::optional<std::vector<BlockerProfileRecordPtr>>
SWCloudDatabase::getBlockerProfileRecords(std::int64_t limit)
{
    return queue().sync([&] {
        return readRows(*this, selectNewest(kProfileRecords, kProfileRecordColumns, limit),
                        kNoParameters, blockerProfileRecordFromRow);
    });
}

std::optional<std::int64_t> SWCloudDatabase::getBlockerProfileRecordsCount()
{
    return queue().sync([&] { return readCount(*this, selectCount(kProfileRecords)); });
}

std::optional<BlockerProfileRecordPtr>
SWCloudDatabase::getBlockerProfileRecord(std::string_view recordID)
{
    return queue().sync([&] {
        return readFirstRow(*this, selectRecord(kProfileRecords, kProfileRecordColumns),
                            bindIdentifier(recordID), blockerProfileRecordFromRow);
    });
}

std::optional<std::vector<BlockerProfileRecordPtr>>
SWCloudDatabase::getBlockerProfileRecordsWithIDs(const std::vector<std::string>& recordIDs)
{
    return queue().sync([&] {
        return readRowsForIdentifiers(*this, selectRecord(kProfileRecords, kProfileRecordColumns),
                                      recordIDs, blockerProfileRecordFromRow);
    });
}

std::optional<std::vector<std::string>>
SWCloudDatabase::getBlockerProfileRecordIDsInTurn(const std::vector<std::string>& recordIDs)
{
    return recordIDsAmong(*this, kProfileRecords, recordIDs);
}

StoreResult
SWCloudDatabase::addBlockerProfileRecords(const std::vector<BlockerProfileRecordPtr>& records)
{
    // Twenty-three placeholders in table order: 4 journal fields, 13 settings, the two item dates,
    // processing, the two banners, failures.
    return runBatch(*this,
                    "INSERT INTO BlockerProfileRecords VALUES "
                    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    records, [](ParameterBinder& binder, const BlockerProfileRecordPtr& record) {
                        // A record without its profile has nothing to bind, so it is refused with
                        // that message instead.
                        if (!record->blockerProfile) {
                            binder.refuse(std::string(kRecordWithoutItem));
                            return;
                        }
                        // Stamped before binding, so the row gets the fresh dates, and they are
                        // also written back into the caller's record.
                        stampAdded(*record);
                        const BlockerProfile& profile = *record->blockerProfile;
                        bindRecordHead(binder, *record);
                        bindProfileSettings(binder, profile);
                        binder.real(profile.addDate())
                            .real(profile.modDate())
                            .integer(record->processing)
                            .integer(profile.smBanner())
                            .integer(profile.smBannerHide())
                            .integer(record->failures);
                    });
}

StoreResult
SWCloudDatabase::updateBlockerProfileRecords(const std::vector<BlockerProfileRecordPtr>& records,
                                             bool timestamp)
{
    // The statement is built per call, because updateCondition changes with `timestamp`.
    return runBatch(
        *this,
        "UPDATE BlockerProfileRecords SET operation=?, name=?, atAds=?, atTracking=?, "
        "atAdHide=?, wrSVGs=?, wrImages=?, wrMedia=?, wrScripts=?, wrStylesheets=?, "
        "smMedia=?, smMediaHide=?, active=?, type=?, rModDate=?, rAddDate=?, modDate=?, "
        "processing=?, smBanner=?, smBannerHide=?, failures=?" +
            updateCondition(timestamp),
        records, [timestamp](ParameterBinder& binder, const BlockerProfileRecordPtr& record) {
            if (!record->blockerProfile) {
                binder.refuse(std::string(kRecordWithoutItem));
                return;
            }
            if (timestamp) {
                stampChanged(*record);
            }
            const BlockerProfile& profile = *record->blockerProfile;
            binder.integer(rawValue(record->operation));
            bindProfileSettings(binder, profile);
            // This SET order lists rModDate before rAddDate, so the item's modDate is bound first
            // here, unlike in the insert.
            binder.real(profile.modDate())
                .real(profile.addDate())
                .real(record->modDate)
                .integer(record->processing)
                .integer(profile.smBanner())
                .integer(profile.smBannerHide())
                .integer(record->failures);
            // The WHERE key is bound last, after the 21 SET values.
            bindUpdateKey(binder, *record, timestamp);
        });
}

StoreResult SWCloudDatabase::removeBlockerProfileRecords(const std::vector<std::string>& recordIDs,
                                                         double time)
{
    return removeMarked(*this, kProfileRecords, recordIDs, time);
}

StoreResult SWCloudDatabase::removeUnchangedBlockerProfileRecords(
    const std::vector<BlockerProfileRecordPtr>& records)
{
    return removeUnchanged(*this, kProfileRecords, records);
}

StoreResult SWCloudDatabase::removeBlockerProfileRecordsBefore(double time)
{
    return removeMarkedBefore(*this, kProfileRecords, time);
}

StoreResult SWCloudDatabase::removeAllBlockerProfileRecords()
{
    // Empties the profile journal whatever each row's state.
    return runStatement(*this, removeAll(kProfileRecords));
}

StoreResult SWCloudDatabase::removeAllBlockerProfileRecordsButDeletions()
{
    return runStatement(*this, removeAllButDeletions(kProfileRecords));
}

// Custom-rule records.

CustomRuleRecordPtr SWCloudDatabase::customRuleRecordFromRow(sqlite3_stmt* statement)
{
    auto record = std::make_shared<CustomRuleRecord>();
    readRecordHead(statement, *record);
    auto rule = std::make_shared<CustomRule>();
    // The rule's columns start at 4, in customRuleColumns' order with rAddDate and rModDate as its
    // dates.
    readRuleSettings(statement, kItemColumn, *rule, NullDomains::absent);
    record->customRule = std::move(rule);
    record->processing = columnInteger(statement, kRuleProcessingColumn);
    record->failures = columnInteger(statement, kRuleFailuresColumn);
    return record;
}

std::optional<std::vector<CustomRuleRecordPtr>>
SWCloudDatabase::getCustomRuleRecords(std::int64_t limit)
{
    return queue().sync([&] {
        return readRows(*this, selectNewest(kRuleRecords, ruleRecordColumns(), limit),
                        kNoParameters, customRuleRecordFromRow);
    });
}

std::optional<std::int64_t> SWCloudDatabase::getCustomRuleRecordsCount()
{
    return queue().sync([&] { return readCount(*this, selectCount(kRuleRecords)); });
}

std::optional<CustomRuleRecordPtr> SWCloudDatabase::getCustomRuleRecord(std::string_view recordID)
{
    return queue().sync([&] {
        return readFirstRow(*this, selectRecord(kRuleRecords, ruleRecordColumns()),
                            bindIdentifier(recordID), customRuleRecordFromRow);
    });
}

std::optional<std::vector<CustomRuleRecordPtr>>
SWCloudDatabase::getCustomRuleRecordsWithIDs(const std::vector<std::string>& recordIDs)
{
    return queue().sync([&] {
        return readRowsForIdentifiers(*this, selectRecord(kRuleRecords, ruleRecordColumns()),
                                      recordIDs, customRuleRecordFromRow);
    });
}

std::optional<std::vector<std::string>>
SWCloudDatabase::getCustomRuleRecordIDsInTurn(const std::vector<std::string>& recordIDs)
{
    return recordIDsAmong(*this, kRuleRecords, recordIDs);
}

StoreResult SWCloudDatabase::addCustomRuleRecords(const std::vector<CustomRuleRecordPtr>& records)
{
    // The column list and the placeholders come from the same ruleRecordColumns text. The binder
    // therefore follows it: journal head, rule settings, processing, failures.
    static const std::string insert = "INSERT INTO CustomRuleRecords (" + ruleRecordColumns() +
                                      ") VALUES (" + columnPlaceholders(ruleRecordColumns()) + ")";
    return runBatch(*this, insert, records,
                    [](ParameterBinder& binder, const CustomRuleRecordPtr& record) {
                        if (!record->customRule) {
                            binder.refuse(std::string(kRecordWithoutItem));
                            return;
                        }
                        stampAdded(*record);
                        const CustomRule& rule = *record->customRule;
                        bindRecordHead(binder, *record);
                        bindRuleSettings(binder, rule);
                        binder.integer(record->processing).integer(record->failures);
                    });
}

StoreResult
SWCloudDatabase::updateCustomRuleRecords(const std::vector<CustomRuleRecordPtr>& records,
                                         bool timestamp)
{
    return runBatch(
        *this,
        "UPDATE CustomRuleRecords SET operation=?, " +
            columnAssignments(customRuleColumns("rAddDate", "rModDate")) +
            ", modDate=?, processing=?, failures=?" + updateCondition(timestamp),
        records, [timestamp](ParameterBinder& binder, const CustomRuleRecordPtr& record) {
            if (!record->customRule) {
                binder.refuse(std::string(kRecordWithoutItem));
                return;
            }
            if (timestamp) {
                stampChanged(*record);
            }
            const CustomRule& rule = *record->customRule;
            binder.integer(rawValue(record->operation));
            bindRuleSettings(binder, rule);
            binder.real(record->modDate).integer(record->processing).integer(record->failures);
            bindUpdateKey(binder, *record, timestamp);
        });
}

StoreResult SWCloudDatabase::removeCustomRuleRecords(const std::vector<std::string>& recordIDs,
                                                     double time)
{
    return removeMarked(*this, kRuleRecords, recordIDs, time);
}

StoreResult
SWCloudDatabase::removeUnchangedCustomRuleRecords(const std::vector<CustomRuleRecordPtr>& records)
{
    return removeUnchanged(*this, kRuleRecords, records);
}

StoreResult SWCloudDatabase::removeCustomRuleRecordsBefore(double time)
{
    return removeMarkedBefore(*this, kRuleRecords, time);
}

StoreResult SWCloudDatabase::removeAllCustomRuleRecords()
{
    // Empties the custom-rule journal whatever each row's state.
    return runStatement(*this, removeAll(kRuleRecords));
}

StoreResult SWCloudDatabase::removeAllCustomRuleRecordsButDeletions()
{
    return runStatement(*this, removeAllButDeletions(kRuleRecords));
}

// Record fields.

RecordFieldPtr SWCloudDatabase::recordFieldFromRow(sqlite3_stmt* statement)
{
    auto field = std::make_shared<RecordField>();
    field->recordID = columnText(statement, 0);
    // Column 1 is read as a blob: a NULL or empty value comes back however columnBlob gives it.
    field->data = columnBlob(statement, 1);
    return field;
}

StoreResult SWCloudDatabase::addRecordFields(const std::vector<RecordFieldPtr>& recordFields)
{
    // Only the fields with data are written. The others are skipped without being reported.
    return runBatch(*this, "INSERT OR REPLACE INTO RecordFields (recordID, data) VALUES (?,?)",
                    fieldsWithData(recordFields),
                    [](ParameterBinder& binder, const RecordFieldPtr& field) {
                        binder.textOrEmpty(field->recordID).blob(*field->data);
                    });
}

StoreResult SWCloudDatabase::updateRecordFields(const std::vector<RecordFieldPtr>& recordFields)
{
    return runBatch(*this, "UPDATE RecordFields SET data=? WHERE recordID=?",
                    fieldsWithData(recordFields),
                    [](ParameterBinder& binder, const RecordFieldPtr& field) {
                        // Data is bound before the recordID here, following the SET-then-WHERE
                        // order of the statement.
                        binder.blob(*field->data).textOrEmpty(field->recordID);
                    });
}

std::optional<RecordFieldPtr> SWCloudDatabase::getRecordField(std::string_view recordID)
{
    return queue().sync([&] {
        // "SELECT *" is read by position, so the table's first two columns must be recordID and
        // data.
        return readFirstRow(*this, "SELECT * FROM RecordFields WHERE recordID=?",
                            bindIdentifier(recordID), recordFieldFromRow);
    });
}

StoreResult SWCloudDatabase::removeRecordFields(const std::vector<std::string>& recordIDs)
{
    // One DELETE per identifier; an identifier with no row deletes nothing.
    return runBatch(
        *this, "DELETE FROM RecordFields WHERE recordID=?", recordIDs,
        [](ParameterBinder& binder, const std::string& recordID) { binder.text(recordID); });
}

StoreResult SWCloudDatabase::removeAllRecordFields()
{
    // Clears every field blob, including those of records still in the journal tables.
    return runStatement(*this, removeAll("RecordFields"));
}

} // namespace qm
