#pragma once

#include "model/CustomRule.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// What the detail pane's look depends on besides the rule.
struct DetailFlags {
    // The hub is busy: no button acts.
    bool appActive = false;
    // The list shows search results.
    bool crSearch = false;
    // The selected profile is "defaultProfile".
    bool defaultProfile = false;
    // The selected profile's rules could not be read: it is never taken for
    // a profile without rules.
    bool rulesUnread = false;
};

// The longest name, filter or selector the pane shows, in bytes; a longer
// one is cut before the character that passes it and ends with "…" (laying
// out megabytes holds the main thread for minutes).
inline constexpr std::size_t kShownTextLength = 4096;

// A caption and value shown as one section; hidden sections keep no text.
struct DetailSection {
    bool visible = false;
    // "All" or "Specific" for the type sections, else the value.
    std::string text;
    // The type names, joined as a sentence.
    std::string detail;

    friend bool operator==(const DetailSection&, const DetailSection&) = default;
};

// Everything the detail pane shows, localised.
struct DetailPresentation {
    // No rule: the message (and maybe the examples button) instead.
    bool empty = true;
    std::string message;
    bool addExamplesVisible = false;

    std::string name;
    BlockerAction action = BlockerAction::blockContent;
    DetailSection filter;
    std::optional<std::string> flagsLine;
    std::optional<std::string> matchKindLine;
    DetailSection selector;
    DetailSection resources;
    DetailSection loads;
    // The websites as stored, one per row; the section shows with any.
    std::vector<std::string> websites;
    bool websitesVisible = false;
    bool scopeVisible = false;
    // None: the scope line keeps what it showed.
    std::optional<std::string> scope;
    int tableHeight = 0;
    int boxHeight = 0;

    bool addEnabled = true;
    bool editEnabled = false;
    bool shareEnabled = false;
};

// A rule's name as the pane and the list show it: the localised "New Custom
// Rule" for that name in any case, else the name cut to kShownTextLength.
std::string shownName(const std::optional<std::string>& ruleName);

// The detail pane for a rule (null: the empty state) handed over with
// `rows` selected rows. A hide rule for every URL (".*") gets `filterInfo`
// "any URL" in memory, so its filter section stays hidden.
DetailPresentation present(CustomRule* rule, std::int64_t rows, const DetailFlags& flags);

// The scope a rule's websites are shown with: a list's website patterns apply
// as the websites of the same scope; none for a value outside the types.
std::optional<BlockerDomainType> shownScope(BlockerDomainType type);

// The websites table's and its box's heights for `count` entries.
struct WebsiteTableHeights {
    int table = 0;
    int box = 0;

    friend bool operator==(const WebsiteTableHeights&, const WebsiteTableHeights&) = default;
};
WebsiteTableHeights websiteTableHeights(BlockerAction action, std::size_t count);

// Names joined as a sentence: "A", "A and B", "A, B, and C" (localised).
std::string joinedAsSentence(const std::vector<std::string>& names);

// The filter as the user typed it: unescaped, without the mark of its format
// (the leading "^" of starts-with, the trailing "$" of ends-with) when it has it.
std::string typedFilter(const std::string& filter, FilterInfo filterInfo);

} // namespace qm
