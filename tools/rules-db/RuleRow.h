#pragma once

#include "model/BlockerTypes.h"

#include <cstdint>
#include <string>

namespace qm {

// Where a rule was written: the source file as named to the tool, and the
// line (from 1).
struct SourceLocation {
    std::string file;
    int line = 0;
};

std::string describe(const SourceLocation& location);

// One row of the built-in rules table `Rules`, its fields in column order,
// with the place in the sources it came from.
struct RuleRow {
    std::string ruleID;
    BlockerType blocker = BlockerType::ads;
    BlockerAction action = BlockerAction::blockContent;
    OptString selector;
    OptString filter;
    OptString resources;
    OptString loads;
    OptString domains;
    BlockerDomainType domainType = BlockerDomainType::allWebsites;
    std::int64_t addDate = 0;
    std::int64_t language = 0;
    std::int64_t filterSensitive = 0;
    std::int64_t version = 1;
    SourceLocation origin;
};

// What the rule does to a page: every field that reaches the browser's rule,
// so two rules with the same key behave the same. The family, language,
// identifier, date and version are not part of it.
std::string ruleContentKey(const RuleRow& rule);

} // namespace qm
