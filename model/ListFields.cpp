/*
 * Splits comma-separated list fields into views, and merges two website lists without repeating
 * entries the first list already has.
 */
#include "model/ListFields.h"

#include <algorithm>

namespace qm {

std::vector<std::string_view> listEntries(const OptString& list)
{
    std::vector<std::string_view> entries;
    if (!list || list->empty()) {
        return entries;
    }
    std::string_view rest = *list;
    while (true) {
        const auto comma = rest.find(',');
        entries.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) {
            return entries;
        }
        // A trailing comma yields a final empty entry: "a," gives "a" and "".
        rest.remove_prefix(comma + 1);
    }
}

std::string mergeWebsiteLists(const OptString& own, const OptString& other)
{
    const auto ownEntries = listEntries(own);
    std::string merged;
    bool first = true;
    const auto add = [&](std::string_view entry) {
        if (!first) {
            merged += ',';
        }
        merged += entry;
        first = false;
    };
    // For example, own "a,b" and other "b,c,c" merge to "c,c,a,b". Two absent lists give an empty
    // text.
    for (const auto entry : listEntries(other)) {
        if (std::find(ownEntries.begin(), ownEntries.end(), entry) == ownEntries.end()) {
            add(entry);
        }
    }
    for (const auto entry : ownEntries) {
        add(entry);
    }
    return merged;
}

} // namespace qm
