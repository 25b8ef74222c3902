#include "storage/ModelColumns.h"

namespace qm {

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
        return hasColumn(statement, column) ? columnInteger(statement, column) : 0;
    };
    profile.setSmBanner(banner(firstColumn));
    profile.setSmBannerHide(banner(firstColumn + 1));
}

void bindRuleSettings(ParameterBinder& binder, const CustomRule& rule)
{
    binder.integer(rawValue(rule.blocker()))
        .integer(rawValue(rule.action()))
        .textOrNull(rule.selector())
        .textOrNull(rule.filter())
        .textOrNull(rule.resources())
        .textOrNull(rule.loads())
        .integer(rawValue(rule.domainType()))
        .real(rule.addDate())
        .textOrEmpty(rule.blockerProfileID())
        .textOrEmpty(rule.ruleName())
        .integer(rule.filterSensitive())
        .real(rule.modDate())
        .integer(rule.regularExpression())
        .integer(rawValue(rule.ruleType()))
        .integer(rule.active());
}

void readRuleSettings(sqlite3_stmt* statement, int firstColumn, CustomRule& rule,
                      NullDomains nullDomains)
{
    int column = firstColumn;
    const auto integer = [&] { return columnInteger(statement, column++); };
    const auto real = [&] { return columnReal(statement, column++); };
    const auto optionalText = [&] { return SWDatabase::columnOptionalText(statement, column++); };
    const auto text = [&] { return SWDatabase::columnText(statement, column++); };
    rule.setBlocker(static_cast<BlockerType>(integer()));
    rule.setAction(static_cast<BlockerAction>(integer()));
    rule.setSelector(optionalText());
    rule.setFilter(optionalText());
    rule.setResources(optionalText());
    rule.setLoads(optionalText());
    rule.setDomainType(static_cast<BlockerDomainType>(integer()));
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
    rule.setDomains(nullDomains == NullDomains::empty ? OptString(text()) : optionalText());
}

std::string ruleGroupCondition(const RuleGroup& group)
{
    std::string condition = "blocker=? AND action IN (";
    for (std::size_t index = 0; index < group.actions.size(); ++index) {
        condition += index == 0 ? "?" : ",?";
    }
    return condition + ")";
}

void bindRuleGroup(ParameterBinder& binder, const RuleGroup& group)
{
    binder.integer(rawValue(group.blocker));
    for (const auto action : group.actions) {
        binder.integer(rawValue(action));
    }
}

} // namespace qm
