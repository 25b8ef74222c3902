/*
 * Merges two comma-separated website lists: the entries from other that own lacks come first, then
 * all of own.
 */
#include "model/WebsiteLists.h"

#include "model/SafariRuleText.h"

#include <algorithm>

namespace qm {

std::string mergeWebsiteLists(const OptString& own, const OptString& other)
{
    const auto ownEntries = splitList(own);
    std::string merged;
    bool first = true;
    // The comma is written only before a second or later entry, so the result has no leading or
    // trailing comma.
    const auto add = [&](std::string_view entry) {
        if (!first) {
            merged += ',';
        }
        merged += entry;
        first = false;
    };
    for (const auto& entry : splitList(other)) {
        // This is a linear search of own's entries for each entry of other.
        if (std::find(ownEntries.begin(), ownEntries.end(), entry) == ownEntries.end()) {
            add(entry);
        }
    }
    for (const auto& entry : ownEntries) {
        add(entry);
    }
    return merged;
}

} // namespace qm
