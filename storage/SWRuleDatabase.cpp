#include "storage/SWRuleDatabase.h"

#include "platform/System.h"
#include "storage/StorageLog.h"
#include "storage/StoreStatements.h"

#include <array>
#include <cctype>
#include <optional>

namespace qm {
namespace {

constexpr const char* kFileName = "rules";
constexpr const char* kQueueLabel = "com.kestrelmoor.osx.Quillmere.RulesDatabaseQueue";
constexpr platform::OperatingSystemVersion kAllVersionsFrom{11, 5, 0};

struct StatementHeads {
    const char* allVersions;
    const char* firstVersion;
};

// Indexed by rule group - 1; the language set follows each head directly.
constexpr std::array<StatementHeads, 7> kHeads{{
    {"SELECT * FROM Rules WHERE blocker=1 AND (action=1 OR action=6) AND language IN ",
     "SELECT * FROM Rules WHERE version=1 AND blocker=1 AND (action=1 OR action=6) AND language "
     "IN "},
    {"SELECT * FROM Rules WHERE blocker=1 AND action=2 AND language IN ",
     "SELECT * FROM Rules WHERE version=1 AND blocker=1 AND action=2 AND language IN "},
    {"SELECT * FROM Rules WHERE blocker=2 AND (action=1 OR action=6) AND language IN ",
     "SELECT * FROM Rules WHERE version=1 AND blocker=2 AND (action=1 OR action=6) AND language "
     "IN "},
    {"SELECT * FROM Rules WHERE blocker=3 AND (action=1 OR action=6) AND language IN ",
     "SELECT * FROM Rules WHERE version=1 AND blocker=3 AND (action=1 OR action=6) AND language "
     "IN "},
    {"SELECT * FROM Rules WHERE blocker=3 AND action=2 AND language IN ",
     "SELECT * FROM Rules WHERE version=1 AND blocker=3 AND action=2 AND language IN "},
    {"SELECT * FROM Rules WHERE blocker=6 AND (action=1 OR action=6) AND language IN ",
     "SELECT * FROM Rules WHERE version=1 AND blocker=6 AND (action=1 OR action=6) AND language "
     "IN "},
    {"SELECT * FROM Rules WHERE blocker=6 AND action=2 AND language IN ",
     "SELECT * FROM Rules WHERE version=1 AND blocker=6 AND action=2 AND language IN "},
}};

// The set goes into the statement as text, so only ^\((\d+(,\d+)*)?\)$ passes.
bool isLanguageSet(std::string_view set)
{
    if (set.size() < 2 || set.front() != '(' || set.back() != ')') {
        return false;
    }
    const auto numbers = set.substr(1, set.size() - 2);
    bool afterDigit = false;
    for (const char c : numbers) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            afterDigit = true;
        } else if (c == ',' && afterDigit) {
            afterDigit = false;
        } else {
            return false;
        }
    }
    return numbers.empty() || afterDigit;
}

std::optional<std::string> statementHead(int group)
{
    if (group < 1 || group > static_cast<int>(kHeads.size())) {
        return std::nullopt;
    }
    const auto& heads = kHeads[static_cast<std::size_t>(group - 1)];
    return platform::isOperatingSystemAtLeastVersion(kAllVersionsFrom) ? heads.allVersions
                                                                       : heads.firstVersion;
}

} // namespace

SWRuleDatabase& SWRuleDatabase::sharedInstance()
{
    static SWRuleDatabase instance;
    return instance;
}

SWRuleDatabase::SWRuleDatabase()
{
    setFileName(kFileName);
    setFileHandler(std::make_shared<SWFileHandler>(".Data", Location::documents));
    setQueue(std::make_unique<platform::StoreQueue>(kQueueLabel));
    setPath(fileHandler()->path() / fileName());
    connect();
}

std::vector<std::shared_ptr<SWRule>> SWRuleDatabase::getLanguageRules(int group,
                                                                      std::string_view langaugeSet)
{
    const auto head = statementHead(group);
    if (!head) {
        return {};
    }
    if (!isLanguageSet(langaugeSet)) {
        databaseLog().error("Invalid language set: " + std::string(langaugeSet));
        return {};
    }
    return queryRows(*this, *head + std::string(langaugeSet) + " ORDER BY action, filter",
                     kNoParameters, ruleFromRow);
}

void SWRuleDatabase::addDatabase()
{
    databaseLog().debug("Adding " + fileName() + " database ...");
    fileHandler()->decodeRulesFile();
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
    rule->setBlocker(static_cast<BlockerType>(integer(1)));
    rule->setAction(static_cast<BlockerAction>(integer(2)));
    rule->setSelector(columnOptionalText(statement, 3));
    rule->setFilter(columnOptionalText(statement, 4));
    rule->setResources(columnOptionalText(statement, 5));
    rule->setLoads(columnOptionalText(statement, 6));
    rule->setDomains(columnOptionalText(statement, 7));
    rule->setDomainType(static_cast<BlockerDomainType>(integer(8)));
    rule->setAddDate(integer(9));
    rule->setLanguage(integer(10));
    rule->setFilterSensitive(integer(11));
    rule->setVersion(integer(12));
    return rule;
}

} // namespace qm
