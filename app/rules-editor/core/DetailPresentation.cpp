/*
 * Turns a custom rule, or no rule, into a DetailPresentation: the localised texts, visibility
 * flags, button states and table heights the detail pane shows. present picks presentRule or
 * presentEmpty, then disables every button while the app is active. presentRule fills the name,
 * filter, selector, type sections, scope and websites, then hides the sections the action does not
 * use. presentFilter can write a new filterInfo back into the rule. Names, filters and selectors
 * pass through shownText, which cuts them to kShownTextLength bytes.
 */
#include "app/rules-editor/core/DetailPresentation.h"

#include "model/Localization.h"
#include "model/RuleKinds.h"
#include "model/SafariRuleText.h"
#include "model/TextTransforms.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <span>

namespace qm {
namespace {

// A table's box adds kBoxExtra to the table: 25 per row, plus 29.
constexpr int kRowHeight = 25;
constexpr int kBoxExtra = 29;
// Below these row counts the table grows 25 per entry; above them it has the fixed height given
// next to it.
constexpr std::size_t kWebsiteRuleRows = 13;
constexpr int kWebsiteRuleTable = 350;
constexpr std::size_t kContentRuleRows = 4;
constexpr int kContentRuleTable = 75;

// The stored kinds' interface names; a name the editor does not know is left
// out.
template <std::size_t N>
std::vector<std::string> shownKinds(const std::vector<std::string>& stored,
                                    const std::array<RuleKind, N>& kinds)
{
    std::vector<std::string> shown;
    for (const auto& name : stored) {
        // Kinds are matched by their stored name; the localised English name is what gets shown.
        const auto* kind = std::ranges::find(kinds, name, &RuleKind::stored);
        if (kind != kinds.end()) {
            shown.push_back(localizedString(kind->english));
        }
    }
    return shown;
}

std::string joinedWithCommas(std::span<const std::string> names)
{
    std::string text;
    for (const auto& name : names) {
        // No separator goes before the first name: {"A", "B"} gives "A, B".
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Folds ASCII letters byte by byte and compares other bytes as they are; strings of different
// lengths are never equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The text cut to kShownTextLength bytes, before a character that would pass
// it, with "…" after it.
std::string shownText(std::string text)
{
    if (text.size() <= kShownTextLength) {
        return text;
    }
    // utf8Prefix keeps whole characters, so the cut can fall a few bytes short of the limit.
    return std::string(platform::utf8Prefix(text, kShownTextLength)) + "\u2026";
}

// A regular expression shows its raw filter, a filter typed as a URL shows that URL, and otherwise
// the typed form is shown with its match kind. A filterInfo that has no label clears the whole
// filter section.
void presentFilter(CustomRule& rule, DetailPresentation& shown)
{
    shown.filter.visible = true;
    if (rule.regularExpression() != 0) {
        shown.filter.text = shownText(rule.filter().value_or(""));
    } else if (rule.filterDomain() && !rule.filterDomain()->empty()) {
        shown.filter.text = shownText(*rule.filterDomain());
    } else {
        // Writes to the rule itself: a hide rule whose filter is ".*" is marked as matching any
        // URL before its label is looked up.
        if (rule.action() == BlockerAction::hideContent && rule.filter() == ".*" &&
            rule.filterInfo() != FilterInfo::anyURL) {
            rule.setFilterInfo(FilterInfo::anyURL);
        }
        if (const auto kind = label(rule.filterInfo())) {
            shown.filter.text =
                shownText(typedFilter(rule.filter().value_or(""), rule.filterInfo()));
            shown.matchKindLine = localizedString(*kind);
        } else {
            shown.filter = {};
        }
    }
    const bool regex = rule.regularExpression() != 0;
    const bool sensitive = rule.filterSensitive() != 0;
    const bool typedAsURL = rule.filterDomain() && !rule.filterDomain()->empty();
    if (regex && sensitive) {
        shown.flagsLine = localizedString("Regular Expression and Case Sensitive");
    } else if (regex) {
        shown.flagsLine = localizedString("Regular Expression");
    } else if (sensitive && !typedAsURL) {
        shown.flagsLine = localizedString("Case Sensitive");
    }
}

template <std::size_t N>
DetailSection typesSection(const OptString& stored, const std::array<RuleKind, N>& kinds,
                           const char* allNames, bool sentence)
{
    // An empty stored list means every kind applies. Names the editor does not know are dropped,
    // so "Specific" can come with an empty detail.
    const auto names = splitList(stored);
    if (names.empty()) {
        return {true, localizedString("All"), localizedString(allNames)};
    }
    const auto shown = shownKinds(names, kinds);
    return {true, localizedString("Specific"),
            sentence ? joinedAsSentence(shown) : joinedWithCommas(shown)};
}

void presentEmpty(const DetailFlags& flags, DetailPresentation& shown)
{
    shown.empty = true;
    // Unread rules take priority over a search, which shows no message, and both take priority
    // over the hint to add a rule.
    shown.message = flags.rulesUnread ? localizedString("The rules could not be read.")
                    : flags.crSearch
                        ? std::string()
                        : localizedString("Add a new custom rule using the + button below");
    shown.addExamplesVisible = flags.defaultProfile && !flags.crSearch && !flags.rulesUnread;
    shown.addEnabled = true;
    shown.editEnabled = false;
    shown.shareEnabled = false;
}

void presentRule(CustomRule& rule, std::int64_t rows, DetailPresentation& shown)
{
    shown.empty = false;
    shown.addEnabled = shown.editEnabled = shown.shareEnabled = true;
    shown.name = shownName(rule.ruleName());
    shown.action = rule.action();
    // Website-list actions skip the filter and selector, which keep their hidden defaults.
    const bool websiteRule = isWebsiteListAction(rule.action());
    if (!websiteRule) {
        presentFilter(rule, shown);
        const std::string selector = rule.selector().value_or("");
        shown.selector = {!selector.empty(), shownText(selector), {}};
    }
    shown.resources = typesSection(rule.resources(), kResourceKinds,
                                   "Document, Font, Image, Media, Pop-up, Raw, Script, Style "
                                   "Sheet, and SVG",
                                   true);
    shown.loads = typesSection(rule.loads(), kLoadKinds, "First and Third Parties", false);
    shown.scopeVisible = !websiteRule;
    // When shownScope gives nothing, scope stays empty and the pane keeps the scope line it
    // already had.
    if (const auto scope = shownScope(rule.domainType())) {
        shown.scope = localizedString(label(*scope).value_or(""));
    }
    if (websiteRule || rule.action() == BlockerAction::hideContent) {
        shown.resources.visible = shown.loads.visible = false;
    } else if (rule.action() == BlockerAction::stripCookies) {
        shown.selector.visible = shown.resources.visible = false;
    }
    shown.websites = splitList(rule.domains());
    shown.websitesVisible = !shown.websites.empty();
    // Editing is disabled when more than one row is selected.
    if (rows > 1) {
        shown.editEnabled = false;
    }
    const auto heights = websiteTableHeights(rule.action(), shown.websites.size());
    shown.tableHeight = heights.table;
    shown.boxHeight = heights.box;
}

} // namespace

std::string shownName(const OptString& ruleName)
{
    const std::string name = ruleName.value_or("");
    return equalsIgnoringCase(name, CustomRule::kNewRuleName)
               ? localizedString(CustomRule::kNewRuleName)
               : shownText(name);
}

std::string typedFilter(const std::string& filter, FilterInfo filterInfo)
{
    std::string_view text = filter;
    if (filterInfo == FilterInfo::startsWith && text.starts_with('^')) {
        text.remove_prefix(1);
    } else if (filterInfo == FilterInfo::endsWith && text.ends_with('$')) {
        text.remove_suffix(1);
    }
    // A filter that fails to unescape shows as empty. With starts-with, "^ab" becomes "ab".
    return unescapeData(std::string(text)).value_or("");
}

std::string joinedAsSentence(const std::vector<std::string>& names)
{
    // A single name is localised here; with more names only the joining words are localised.
    if (names.size() == 1) {
        return localizedString(names.front());
    }
    if (names.empty()) {
        return {};
    }
    const std::span<const std::string> all(names);
    // {"A", "B", "C"} gives "A, B" followed by ", and C"; two names give "A and B".
    return joinedWithCommas(all.first(all.size() - 1)) +
           localizedString(names.size() == 2 ? " and " : ", and ") + names.back();
}

std::optional<BlockerDomainType> shownScope(BlockerDomainType type)
{
    switch (type) {
    case BlockerDomainType::specifiedWebsites:
    case BlockerDomainType::exceptWebsites:
    case BlockerDomainType::allWebsites:
        return type;
    case BlockerDomainType::specifiedPatterns:
        return BlockerDomainType::specifiedWebsites;
    case BlockerDomainType::exceptPatterns:
        return BlockerDomainType::exceptWebsites;
    }
    // Reached only for a value outside the enumerators.
    return std::nullopt;
}

WebsiteTableHeights websiteTableHeights(BlockerAction action, std::size_t count)
{
    const bool websiteRule = isWebsiteListAction(action);
    const std::size_t limit = websiteRule ? kWebsiteRuleRows : kContentRuleRows;
    // A content rule with 3 entries gets 75 and a box of 104; with 20 entries it gets
    // kContentRuleTable. A website-list rule with 20 entries gets 350 and a box of 379.
    const int table = count <= limit ? kRowHeight * static_cast<int>(count)
                                     : (websiteRule ? kWebsiteRuleTable : kContentRuleTable);
    return {table, table + kBoxExtra};
}

DetailPresentation present(CustomRule* rule, std::int64_t rows, const DetailFlags& flags)
{
    DetailPresentation shown;
    if (rule) {
        presentRule(*rule, rows, shown);
    } else {
        presentEmpty(flags, shown);
    }
    // Applied after either branch, so a busy app overrides every enabled button.
    if (flags.appActive) {
        shown.addEnabled = shown.editEnabled = shown.shareEnabled = false;
    }
    return shown;
}

} // namespace qm
