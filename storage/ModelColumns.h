#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/RuleGroup.h"
#include "storage/StoreStatements.h"

#include <sqlite3.h>

namespace qm {

// The runs of profile and custom-rule columns that the profile store and the
// sync journal share, in their common order.

// name, atAds, atTracking, atAdHide, wrSVGs, wrImages, wrMedia, wrScripts,
// wrStylesheets, smMedia, smMediaHide, active, type: the name as text (absent
// as the empty string), the switches as integers.
void bindProfileSettings(ParameterBinder& binder, const BlockerProfile& profile);
// The same thirteen columns from `firstColumn` on; NULL reads as "" or 0.
void readProfileSettings(sqlite3_stmt* statement, int firstColumn, BlockerProfile& profile);
// smBanner and smBannerHide from `firstColumn` on; a table from before the
// migration lacks them and reads 0.
void readProfileBanners(sqlite3_stmt* statement, int firstColumn, BlockerProfile& profile);

// blocker, action, selector, filter, resources, loads, domainType, addDate,
// blockerProfileID, ruleName, filterSensitive, modDate, regularExpression,
// ruleType, active: optional texts absent as NULL, identifier and name absent
// as the empty string.
void bindRuleSettings(ParameterBinder& binder, const CustomRule& rule);

// How a NULL `domains` column reads.
enum class NullDomains { empty, absent };

// The fifteen columns above and then filterDomain, filterInfo and domains,
// from `firstColumn` on. NULL reads as absent for the optional texts, "" for
// the identifier and the name, 0 for numbers.
void readRuleSettings(sqlite3_stmt* statement, int firstColumn, CustomRule& rule,
                      NullDomains nullDomains);

// "blocker=? AND action IN (?,...)": the rows of the built-in rule group,
// with its values bound by bindRuleGroup.
std::string ruleGroupCondition(const RuleGroup& group);
void bindRuleGroup(ParameterBinder& binder, const RuleGroup& group);

} // namespace qm
