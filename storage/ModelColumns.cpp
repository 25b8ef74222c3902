/*
 * Keeps the SQL column lists, parameter binding and column reading for rule bodies, profile
 * settings and custom rules in one place, so each bind and its matching read walk the same columns
 * in the same order. Binding chains calls on a ParameterBinder. Reading advances a column counter
 * from a given first column, so a caller's SELECT must list the columns exactly as the matching
 * column string does. Custom rules and shared pending rules share one template pair and differ
 * only in the dates bound and in how NULL text reads.
 */
#include "storage/ModelColumns.h"

#include <algorithm>

namespace qm {
namespace {

// The columns of kRuleBodyColumns.
constexpr int kRuleBodyColumnCount = 8;

// A text column; NULL reads as nullText says.
OptString readText(sqlite3_stmt* statement, int column, NullText nullText)
{
    auto value = SWDatabase::columnOptionalText(statement, column);
    // Only a NULL column is affected: NullText::empty turns it into "", while absent leaves it
    // unset; present text passes through unchanged.
    return value || nullText == NullText::absent ? value : OptString("");
}

// The columns of customRuleColumns() for a custom rule or a pending one; the
// identifiers and the name are bound as the empty string when absent.
template <typename Rule>
void bindCustomRuleColumns(ParameterBinder& binder, const Rule& rule, double addDate,
                           double modDate)
{
    bindRuleBody(binder, rule);
    // The dates are passed in rather than read from the rule, so bindSharedRuleSettings can supply
    // its own.
    binder.real(addDate)
        .textOrEmpty(rule.blockerProfileID())
        .textOrEmpty(rule.ruleName())
        .integer(rule.filterSensitive())
        .real(modDate)
        .integer(rule.regularExpression())
        .integer(rawValue(rule.ruleType()))
        .integer(rule.active())
        .textOrNull(rule.filterDomain())
        .integer(rawValue(rule.filterInfo()));
}

// Those columns from `firstColumn` on: a NULL text of the body or the filter
// domain as nullText says, the profile identifier and the name as "", numbers 0.
template <typename Rule>
void readCustomRuleColumns(sqlite3_stmt* statement, int firstColumn, Rule& rule, NullText nullText)
{
    readRuleBody(statement, firstColumn, rule, nullText);
    // The custom-rule columns follow the eight body columns, so reading resumes there; e.g.
    // firstColumn 1 puts addDate at column 9.
    int column = firstColumn + kRuleBodyColumnCount;
    // Each lambda call reads the current column and then advances it, so the setter order below
    // must match customRuleColumns exactly.
    const auto integer = [&] { return columnInteger(statement, column++); };
    const auto real = [&] { return columnReal(statement, column++); };
    const auto optionalText = [&] { return readText(statement, column++, nullText); };
    const auto text = [&] { return SWDatabase::columnText(statement, column++); };
    rule.setAddDate(real());
    rule.setBlockerProfileID(text());
    rule.setRuleName(text());
    rule.setFilterSensitive(integer());
    rule.setModDate(real());
    rule.setRegularExpression(integer());
    rule.setRuleType(static_cast<CustomRuleType>(integer()));
    rule.setActive(integer());
    rule.setFilterDomain(optionalText());
    rule.setFilterInfo(static_cast<FilterInfo>(integer()));
}

} // namespace

std::string columnAssignments(std::string_view columns)
{
    std::string assignments;
    std::size_t start = 0;
    while (start < columns.size()) {
        // When no comma follows, find gives npos, which is clamped to the end so the last column
        // is still taken.
        const auto end = std::min(columns.find(',', start), columns.size());
        auto column = columns.substr(start, end - start);
        // Only leading spaces are trimmed; e.g. "a, b" yields "a=?, b=?".
        while (column.starts_with(' ')) {
            column.remove_prefix(1);
        }
        assignments += (assignments.empty() ? "" : ", ") + std::string(column) + "=?";
        start = end + 1;
    }
    return assignments;
}

std::string columnPlaceholders(std::string_view columns)
{
    // One placeholder plus one per comma, so an empty list still yields a single "?".
    std::string placeholders = "?";
    for (const char c : columns) {
        if (c == ',') {
            placeholders += ",?";
        }
    }
    return placeholders;
}

void bindRuleBody(ParameterBinder& binder, const RuleBody& body)
{
    binder.integer(rawValue(body.blocker()))
        .integer(rawValue(body.action()))
        .textOrNull(body.selector())
        .textOrNull(body.filter())
        .textOrNull(body.resources())
        .textOrNull(body.loads())
        .integer(rawValue(body.domainType()))
        .textOrNull(body.domains());
}

void readRuleBody(sqlite3_stmt* statement, int firstColumn, RuleBody& body, NullText nullText)
{
    int column = firstColumn;
    const auto integer = [&] { return columnInteger(statement, column++); };
    const auto text = [&] { return readText(statement, column++, nullText); };
    body.setBlocker(static_cast<BlockerType>(integer()));
    body.setAction(static_cast<BlockerAction>(integer()));
    body.setSelector(text());
    body.setFilter(text());
    body.setResources(text());
    body.setLoads(text());
    body.setDomainType(static_cast<BlockerDomainType>(integer()));
    body.setDomains(text());
}

std::string customRuleColumns(std::string_view addDate, std::string_view modDate)
{
    // Only the two date column names vary; the order matches bindCustomRuleColumns and
    // readCustomRuleColumns.
    return std::string(kRuleBodyColumns) + ", " + std::string(addDate) +
           ", blockerProfileID, ruleName, filterSensitive, " + std::string(modDate) +
           ", regularExpression, ruleType, active, filterDomain, filterInfo";
}

void bindProfileSettings(ParameterBinder& binder, const BlockerProfile& profile)
{
    binder.textOrEmpty(profile.name())
        .integer(profile.atAds())
        .integer(profile.atTracking())
        .integer(profile.atAdHide())
        .integer(profile.wrSVGs())
        .integer(profile.wrImages())
        .integer(profile.wrMedia())
        .integer(profile.wrScripts())
        .integer(profile.wrStylesheets())
        .integer(profile.smMedia())
        .integer(profile.smMediaHide())
        .integer(profile.active())
        .integer(rawValue(profile.type()));
}

void readProfileSettings(sqlite3_stmt* statement, int firstColumn, BlockerProfile& profile)
{
    int column = firstColumn;
    const auto next = [&] { return columnInteger(statement, column++); };
    // The name is read as text first; the remaining twelve columns are integers in the same order
    // as bindProfileSettings.
    profile.setName(SWDatabase::columnText(statement, column++));
    profile.setAtAds(next());
    profile.setAtTracking(next());
    profile.setAtAdHide(next());
    profile.setWrSVGs(next());
    profile.setWrImages(next());
    profile.setWrMedia(next());
    profile.setWrScripts(next());
    profile.setWrStylesheets(next());
    profile.setSmMedia(next());
    profile.setSmMediaHide(next());
    profile.setActive(next());
    profile.setType(static_cast<BlockerProfileType>(next()));
}

void readProfileBanners(sqlite3_stmt* statement, int firstColumn, BlockerProfile& profile)
{
    const auto banner = [&](int column) {
        // When hasColumn reports the column missing, 0 is used instead of reading it.
        return hasColumn(statement, column) ? columnInteger(statement, column) : 0;
    };
    profile.setSmBanner(banner(firstColumn));
    profile.setSmBannerHide(banner(firstColumn + 1));
}

void bindRuleSettings(ParameterBinder& binder, const CustomRule& rule)
{
    bindCustomRuleColumns(binder, rule, rule.addDate(), rule.modDate());
}

void readRuleSettings(sqlite3_stmt* statement, int firstColumn, CustomRule& rule,
                      NullDomains nullDomains)
{
    readCustomRuleColumns(statement, firstColumn, rule, NullText::absent);
    // Only a NULL domains column is changed; the other optional texts stay absent.
    if (nullDomains == NullDomains::empty && !rule.domains()) {
        rule.setDomains("");
    }
}

void bindSharedRuleSettings(ParameterBinder& binder, const SWSharedCustomRule& rule, double addDate,
                            double modDate)
{
    bindCustomRuleColumns(binder, rule, addDate, modDate);
}

void readSharedRuleSettings(sqlite3_stmt* statement, int firstColumn, SWSharedCustomRule& rule)
{
    // Unlike readRuleSettings, NullText::empty makes every NULL text read as "", so no text field
    // comes back absent.
    readCustomRuleColumns(statement, firstColumn, rule, NullText::empty);
}

std::string ruleGroupCondition(const RuleGroup& group)
{
    std::string condition = "blocker=? AND action IN (";
    // One placeholder per action; e.g. three actions give "blocker=? AND action IN (?,?,?)".
    for (std::size_t index = 0; index < group.actions.size(); ++index) {
        condition += index == 0 ? "?" : ",?";
    }
    return condition + ")";
}

void bindRuleGroup(ParameterBinder& binder, const RuleGroup& group)
{
    // The blocker comes first and then the actions in list order, matching the placeholders of
    // ruleGroupCondition.
    binder.integer(rawValue(group.blocker));
    for (const auto action : group.actions) {
        binder.integer(rawValue(action));
    }
}

} // namespace qm
