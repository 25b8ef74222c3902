#pragma once

#include "model/SWRule.h"
#include "storage/SWDatabase.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

// The built-in rules: the read-only store "rules" in Documents/.Data,
// unpacked from the bundle resource "rules" when the file is missing or
// damaged. Its statements run on the calling thread; the rule compiler calls
// it from its one rule queue.
class SWRuleDatabase : public SWDatabase {
public:
    // The process's store, made on first use.
    static SWRuleDatabase& sharedInstance();

    // Connects, unpacking the resource when needed.
    SWRuleDatabase();

    // The rules of the group (1 ads, 2 ad hiding, 3 tracking, 4 social
    // widgets, 5 social-widget hiding, 6 privacy banners, 7 banner hiding)
    // whose language is in the set, ordered by action, then filter (NULL
    // first). The set is "(" decimal numbers joined by "," ")", e.g. "(1,2,5)".
    // Below macOS 11.5 only version 1 rules. Empty for another group; nothing
    // when the query fails or the set is refused (logged), never taken for
    // "no rules".
    std::optional<std::vector<std::shared_ptr<SWRule>>>
    getLanguageRules(int group, std::string_view langaugeSet);

    // The resource unpacked into the store's folder.
    void addDatabase() override;
    // Whether the table Rules is there.
    bool checkTables() override;

    static std::shared_ptr<SWRule> ruleFromRow(sqlite3_stmt* statement);
};

} // namespace qm
