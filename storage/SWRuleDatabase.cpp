/*
 * Serves the built-in rules from the process-wide read-only store "rules". The constructor
 * connects through SWDatabase, and addDatabase and checkTables say how the file is made and
 * checked. getLanguageRules checks the language set and builds one SELECT from the group's
 * condition, an optional version filter and the set. It binds parameters in placeholder order and
 * turns each row into an SWRule with ruleFromRow, whose column indices follow the SELECT's column
 * list.
 */
#include "storage/SWRuleDatabase.h"

#include "platform/NoDestructor.h"
#include "platform/System.h"
#include "storage/ModelColumns.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <cctype>
#include <optional>

namespace qm {
namespace {

constexpr const char* kRulesFileName = "rules";
constexpr const char* kRulesQueueLabel = "com.kestrelmoor.osx.Quillmere.RulesDatabaseQueue";

// Before macOS 11.5 only the rules of the first version are compiled.
constexpr std::int64_t kFirstRuleVersion = 1;

// The set goes into the statement as text, so only ^\((\d+(,\d+)*)?\)$ passes.
bool isLanguageSet(std::string_view set)
{
    // Fewer than two characters cannot hold both parentheses, so "" and "(" are refused here.
    if (set.size() < 2 || set.front() != '(' || set.back() != ')') {
        return false;
    }
    const auto numbers = set.substr(1, set.size() - 2);
    bool afterDigit = false;
    // Each comma must follow a digit: "(1,2,5)" passes, "(,1)" fails at its comma and "(1,,2)" at
    // the second comma.
    for (const char c : numbers) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            afterDigit = true;
        } else if (c == ',' && afterDigit) {
            afterDigit = false;
        } else {
            return false;
        }
    }
    // The text must end on a digit, so "(1,)" is refused, while "()" passes as an empty set.
    return numbers.empty() || afterDigit;
}

} // namespace

SWRuleDatabase& SWRuleDatabase::sharedInstance()
{
    // Never destroyed: work on another thread may still use it at exit.
    static platform::NoDestructor<SWRuleDatabase> instance;
    return instance.get();
}

SWRuleDatabase::SWRuleDatabase()
    : SWDatabase(kRulesFileName, dataFolder(), kRulesQueueLabel)
{
    connect();
}

std::optional<std::vector<std::shared_ptr<SWRule>>>
SWRuleDatabase::getLanguageRules(int group, std::string_view langaugeSet)
{
    const auto rules = ruleGroup(group);
    // A group with no condition gives an empty list before the set is checked, so an unknown group
    // with a malformed set still returns empty rather than nothing.
    if (!rules) {
        return std::vector<std::shared_ptr<SWRule>>{};
    }
    if (!isLanguageSet(langaugeSet)) {
        databaseLog().error("Invalid language set: " + std::string(langaugeSet));
        return std::nullopt;
    }
    const bool firstVersionOnly = !platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_5);
    // The set goes in as text: it has passed isLanguageSet.
    static const std::string columns = "ruleID, " + std::string(kRuleBodyColumns) +
                                       ", addDate, language, filterSensitive, version";
    // Columns line up with ruleFromRow: ruleID is 0, the rule body starts at 1 and addDate is 9,
    // so the body fills 1 to 8. The version placeholder comes before the group condition's, which
    // is why it is bound first.
    const auto sql = "SELECT " + columns + " FROM Rules WHERE " +
                     std::string(firstVersionOnly ? "version=? AND " : "") +
                     ruleGroupCondition(*rules) + " AND language IN " + std::string(langaugeSet) +
                     " ORDER BY action, filter";
    return readRows(
        *this, sql,
        [&](ParameterBinder& binder) {
            if (firstVersionOnly) {
                binder.integer(kFirstRuleVersion);
            }
            bindRuleGroup(binder, *rules);
        },
        ruleFromRow);
}

void SWRuleDatabase::addDatabase()
{
    databaseLog().debug("Adding " + fileName() + " database ...");
    // A failure is logged by the handler; connect() then finds no tables.
    static_cast<void>(fileHandler()->decodeRulesFile());
}

bool SWRuleDatabase::checkTables()
{
    const bool exists = tableExists("Rules");
    if (!exists) {
        databaseLog().error("Checking " + fileName() + " tables and data failed");
    }
    return exists;
}

std::shared_ptr<SWRule> SWRuleDatabase::ruleFromRow(sqlite3_stmt* statement)
{
    const auto integer = [statement](int column) { return columnInteger(statement, column); };
    auto rule = std::make_shared<SWRule>();
    rule->setRuleID(columnText(statement, 0));
    readRuleBody(statement, 1, *rule, NullText::absent);
    // Indices 9 to 12 follow the SELECT's column list; changing that list means changing these.
    rule->setAddDate(integer(9));
    rule->setLanguage(integer(10));
    rule->setFilterSensitive(integer(11));
    rule->setVersion(integer(12));
    return rule;
}

} // namespace qm
