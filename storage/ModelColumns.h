#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/RuleBody.h"
#include "model/RuleGroup.h"
#include "model/SWSharedCustomRule.h"
#include "storage/StoreStatements.h"

#include <sqlite3.h>

namespace qm {

// The runs of rule, profile and custom-rule columns that the stores share, in
// their common order. Statements name the columns of a run in the run's order.

// "a=?, b=?" for a list of columns "a, b"; "?,?" one per column.
std::string columnAssignments(std::string_view columns);
std::string columnPlaceholders(std::string_view columns);

// The rule's body, in every table of rules.
inline constexpr std::string_view kRuleBodyColumns =
    "blocker, action, selector, filter, resources, loads, domainType, domains";
// Absent texts as NULL.
void bindRuleBody(ParameterBinder& binder, const RuleBody& body);
// How a NULL text column reads.
enum class NullText { absent, empty };
// The eight columns from `firstColumn` on.
void readRuleBody(sqlite3_stmt* statement, int firstColumn, RuleBody& body, NullText nullText);

// name, atAds, atTracking, atAdHide, wrSVGs, wrImages, wrMedia, wrScripts,
// wrStylesheets, smMedia, smMediaHide, active, type: the name as text (absent
// as the empty string), the switches as integers.
void bindProfileSettings(ParameterBinder& binder, const BlockerProfile& profile);
// The same thirteen columns from `firstColumn` on; NULL reads as "" or 0.
void readProfileSettings(sqlite3_stmt* statement, int firstColumn, BlockerProfile& profile);
// smBanner and smBannerHide from `firstColumn` on; a table from before the
// migration lacks them and reads 0.
void readProfileBanners(sqlite3_stmt* statement, int firstColumn, BlockerProfile& profile);

// A custom rule's columns after its identifier, in the custom rules, the
// pending rules of the shared store and the journal (which names the rule's
// own dates rAddDate and rModDate): the body, then addDate, blockerProfileID,
// ruleName, filterSensitive, modDate, regularExpression, ruleType, active,
// filterDomain, filterInfo.
std::string customRuleColumns(std::string_view addDate = "addDate",
                              std::string_view modDate = "modDate");

// Those columns of the rule: optional texts absent as NULL, profile
// identifier and name absent as the empty string.
void bindRuleSettings(ParameterBinder& binder, const CustomRule& rule);

// How a NULL `domains` column reads.
enum class NullDomains { empty, absent };

// The same columns from `firstColumn` on. NULL reads as absent for the
// optional texts (`domains` as nullDomains says), "" for the profile
// identifier and the name, 0 for numbers.
void readRuleSettings(sqlite3_stmt* statement, int firstColumn, CustomRule& rule,
                      NullDomains nullDomains);

// The same columns of a rule pending in the shared store, with the dates
// given; read from `firstColumn` on, NULL reads as "" for texts, 0 for numbers.
void bindSharedRuleSettings(ParameterBinder& binder, const SWSharedCustomRule& rule, double addDate,
                            double modDate);
void readSharedRuleSettings(sqlite3_stmt* statement, int firstColumn, SWSharedCustomRule& rule);

// "blocker=? AND action IN (?,...)": the rows of the built-in rule group,
// with its values bound by bindRuleGroup.
std::string ruleGroupCondition(const RuleGroup& group);
void bindRuleGroup(ParameterBinder& binder, const RuleGroup& group);

} // namespace qm
