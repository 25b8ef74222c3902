#include "storage/SWSearchDatabase.h"

#include "storage/SearchQuery.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

namespace qm {
namespace {

constexpr const char* kQueueLabel = "com.kestrelmoor.osx.Quillmere.SearchDatabaseQueue";

constexpr const char* kRemoveRuleRows =
    "DELETE FROM CustomRulesSearch WHERE ruleID MATCH ? AND ruleID=?";

void bindIdentifierMatch(ParameterBinder& binder, std::string_view identifier)
{
    binder.text(identifierPhrase(identifier)).text(identifier);
}

void removeByIdentifier(SWDatabase& database, std::string_view sql,
                        const std::vector<std::string>& identifiers)
{
    runBatch(database, sql, identifiers,
             [](ParameterBinder& binder, const std::string& identifier) {
                 bindIdentifierMatch(binder, identifier);
             });
}

} // namespace

SWSearchDatabase& SWSearchDatabase::sharedInstance()
{
    static SWSearchDatabase database;
    return database;
}

SWSearchDatabase::SWSearchDatabase()
    : SWDatabase("search", dataFolder(), kQueueLabel)
{
    connect();
}

bool SWSearchDatabase::checkTables()
{
    if (tableExists("CustomRulesSearch")) {
        return true;
    }
    databaseLog().error("Checking " + fileName() + " tables and data failed");
    return false;
}

CustomRuleSearch SWSearchDatabase::customRuleSearchFromRow(sqlite3_stmt* statement)
{
    CustomRuleSearch row;
    row.setContent(columnText(statement, 0));
    row.setBlockerProfileID(columnText(statement, 1));
    row.setRuleID(columnText(statement, 2));
    return row;
}

std::vector<CustomRuleSearch> SWSearchDatabase::searchCustomRulesSearch(std::string_view query)
{
    return queue().sync([&] {
        return queryRows(
            *this, "SELECT * FROM CustomRulesSearch WHERE CustomRulesSearch MATCH ?",
            [&](ParameterBinder& binder) { binder.text(query); }, customRuleSearchFromRow);
    });
}

std::vector<CustomRuleSearch>
SWSearchDatabase::getCustomRulesSearch(std::string_view blockerProfileID)
{
    return queue().sync([&] {
        return queryRows(
            *this,
            "SELECT * FROM CustomRulesSearch "
            "WHERE blockerProfileID MATCH ? AND blockerProfileID=?",
            [&](ParameterBinder& binder) { bindIdentifierMatch(binder, blockerProfileID); },
            customRuleSearchFromRow);
    });
}

void SWSearchDatabase::addCustomRulesSearch(const std::vector<CustomRuleSearch>& rows)
{
    runBatch(*this, "INSERT INTO CustomRulesSearch VALUES (?,?,?)", rows,
             [](ParameterBinder& binder, const CustomRuleSearch& row) {
                 binder.textOrEmpty(row.content())
                     .textOrEmpty(row.blockerProfileID())
                     .textOrEmpty(row.ruleID());
             });
}

void SWSearchDatabase::updateCustomRulesSearch(const std::vector<CustomRuleSearch>& rows)
{
    runBatch(*this, "UPDATE CustomRulesSearch SET content=? WHERE ruleID MATCH ? AND ruleID=?",
             rows, [](ParameterBinder& binder, const CustomRuleSearch& row) {
                 binder.textOrEmpty(row.content());
                 bindIdentifierMatch(binder, row.ruleID().value_or(""));
             });
}

void SWSearchDatabase::removeSpecificCustomRulesSearch(const std::vector<std::string>& ruleIDs)
{
    removeByIdentifier(*this, kRemoveRuleRows, ruleIDs);
}

void SWSearchDatabase::removeCustomRuleSearch(std::string_view ruleID)
{
    runStatement(*this, kRemoveRuleRows,
                 [&](ParameterBinder& binder) { bindIdentifierMatch(binder, ruleID); });
}

void SWSearchDatabase::removeCustomRulesSearchByBlockerProfileIDs(
    const std::vector<std::string>& blockerProfileIDs)
{
    removeByIdentifier(
        *this,
        "DELETE FROM CustomRulesSearch WHERE blockerProfileID MATCH ? AND blockerProfileID=?",
        blockerProfileIDs);
}

void SWSearchDatabase::removeAllCustomRulesSearch()
{
    runStatement(*this, "DELETE FROM CustomRulesSearch");
}

} // namespace qm
