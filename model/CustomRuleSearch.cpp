#include "model/CustomRuleSearch.h"

#include "model/ContentRuleSyntax.h"
#include "model/CustomRule.h"
#include "model/Localization.h"
#include "model/RuleKinds.h"
#include "model/SafariRuleText.h"
#include "model/TextChecks.h"
#include "model/TextTransforms.h"
#include "platform/Utf8.h"

#include <functional>
#include <map>

namespace qm {
namespace {

enum class Language { english, arabic };

bool isFilterAction(BlockerAction action)
{
    return action == BlockerAction::blockContent || action == BlockerAction::allowContent ||
           action == BlockerAction::secureContent;
}

bool hasLoads(BlockerAction action)
{
    return isFilterAction(action) || action == BlockerAction::stripCookies;
}

bool hasScope(BlockerAction action)
{
    return hasLoads(action) || action == BlockerAction::hideContent;
}

std::optional<std::string_view> filterInfoWord(FilterInfo filterInfo)
{
    switch (filterInfo) {
    case FilterInfo::contains:
        return "Contains";
    case FilterInfo::startsWith:
        return "Starts with";
    case FilterInfo::endsWith:
        return "Ends with";
    default:
        return std::nullopt;
    }
}

std::optional<std::string_view> scopeWord(BlockerDomainType domainType)
{
    switch (domainType) {
    case BlockerDomainType::allWebsites:
        return "All websites";
    case BlockerDomainType::specifiedWebsites:
        return "The Specified websites";
    case BlockerDomainType::exceptWebsites:
        return "All except the specified websites";
    default:
        return std::nullopt;
    }
}

// An interface word through normalizeString(), made once per word and thread.
const std::string& normalizedInterfaceWord(std::string_view word)
{
    thread_local std::map<std::string, std::string, std::less<>> normalized;
    auto found = normalized.find(word);
    if (found == normalized.end()) {
        found = normalized.emplace(word, normalizeString(word)).first;
    }
    return found->second;
}

// The part of a rule text a description holds: all of it up to the longest
// field the browser takes, else its first characters. The full-text tokenizer
// grows a word a few bytes at a time, so a word of megabytes takes it minutes.
std::string_view describedPart(std::string_view text)
{
    return platform::utf8Prefix(text, kMaxRuleFieldLength);
}

// The words of one description, joined by single spaces. A word may hold
// spaces or be empty; an absent one is left out.
//
// normalized() is the whole text through normalizeString(), made word by word
// while every text of the rule is ASCII: the transform keeps ASCII as it is
// and turns each Arabic interface word into Latin on its own (none of its
// rules reaches across a blank). A text in another script can change its
// neighbours (Greek turns a following ';' into '?'), so with one the whole
// text goes through the transform.
class Description {
public:
    explicit Description(Language language)
        : m_language(language)
    {
    }

    bool arabic() const { return m_language == Language::arabic; }

    // A word of the interface, in the description's language.
    void label(std::string_view english)
    {
        addInterfaceWord(arabic() ? arabicText(english).value_or(english) : english);
    }

    // A text of the rule, as it stands (its first characters when overlong).
    void text(const OptString& value)
    {
        if (value) {
            const auto part = describedPart(*value);
            add(part, part);
            m_textsAreAscii = m_textsAreAscii && checkAscii(part);
        }
    }

    // A kind's display name: the name itself in English, its Arabic word (if
    // the table has one) in Arabic.
    void displayName(std::string_view name)
    {
        if (!arabic()) {
            addInterfaceWord(name);
        } else if (const auto word = arabicText(name)) {
            addInterfaceWord(*word);
        }
    }

    std::string joined() const { return m_joined; }

    std::string normalized() const
    {
        return m_textsAreAscii ? m_normalized : normalizeString(m_joined);
    }

private:
    void addInterfaceWord(std::string_view word)
    {
        add(word, arabic() ? std::string_view(normalizedInterfaceWord(word)) : word);
    }

    void add(std::string_view word, std::string_view normalizedWord)
    {
        if (m_hasWords) {
            m_joined += ' ';
            m_normalized += ' ';
        }
        m_joined += word;
        m_normalized += normalizedWord;
        m_hasWords = true;
    }

    Language m_language;
    std::string m_joined;
    std::string m_normalized;
    bool m_hasWords = false;
    bool m_textsAreAscii = true;
};

// English names the selector only when it has a character; Arabic whenever set.
void addSelector(Description& words, const OptString& selector)
{
    if (words.arabic() || (selector && !selector->empty())) {
        words.text(selector);
    }
}

void addAction(Description& words, const CustomRule& rule)
{
    const auto action = rule.action();
    switch (action) {
    case BlockerAction::blockContent:
    case BlockerAction::secureContent:
        words.label(*label(action));
        words.text(rule.filter());
        words.label("Filter Selector");
        addSelector(words, rule.selector());
        break;
    case BlockerAction::allowContent:
        words.label(*label(action));
        words.label("Filter Selector");
        words.text(rule.filter());
        addSelector(words, rule.selector());
        break;
    case BlockerAction::hideContent:
        words.label(*label(action));
        words.label("Selector");
        addSelector(words, rule.selector());
        break;
    case BlockerAction::allowWebsites:
    case BlockerAction::stripCookies:
    case BlockerAction::blockWebsites:
    case BlockerAction::secureWebsites:
        words.label(*label(action));
        break;
    }
}

void addDetails(Description& words, const CustomRule& rule)
{
    words.label("Details");
    if (const auto word = filterInfoWord(rule.filterInfo())) {
        words.label(*word);
    }
    if (rule.regularExpression() != 0) {
        words.label("Regular Expression");
    }
    if (rule.filterSensitive() != 0) {
        words.label("Case Sensitive");
    }
}

// "All" or "Specific" and the display names of the stored kinds; "All" and
// every kind when none is stored.
template <std::size_t N>
void addKinds(Description& words, const std::vector<std::string>& displayNames,
              const std::array<RuleKind, N>& kinds)
{
    if (displayNames.empty()) {
        words.label("All");
        for (const auto& kind : kinds) {
            words.label(kind.english);
        }
        return;
    }
    words.label(displayNames.size() == N ? "All" : "Specific");
    for (const auto& name : displayNames) {
        words.displayName(name);
    }
}

void addWebsites(Description& words, const OptString& domains)
{
    words.label("Websites");
    for (const auto& entry : splitList(domains)) {
        if (entry.empty()) {
            continue;
        }
        if (entry.starts_with('*')) {
            words.label("Include Subdomains");
            words.text(entry.substr(1));
        } else {
            words.label("Exclude Subdomains");
            words.text(entry);
        }
    }
}

Description describe(const CustomRule& rule, Language language)
{
    Description words(language);
    if (words.arabic() && rule.ruleName() == CustomRule::kNewRuleName) {
        words.label(CustomRule::kNewRuleName);
    } else {
        words.text(rule.ruleName());
    }
    words.label("Type");
    addAction(words, rule);
    const auto action = rule.action();
    if (isFilterAction(action)) {
        addDetails(words, rule);
        words.label("Resources");
        addKinds(words, CustomRule::convertResourcesFromDataToUI(splitList(rule.resources())),
                 kResourceKinds);
    }
    if (hasLoads(action)) {
        words.label("Loads");
        addKinds(words, CustomRule::convertLoadsFromDataToUI(splitList(rule.loads())), kLoadKinds);
    }
    if (rule.domains() && !rule.domains()->empty()) {
        addWebsites(words, rule.domains());
    }
    words.label(isActive(rule) ? "Enabled" : "Disabled");
    if (hasScope(action)) {
        words.label("Apply On");
        if (const auto word = scopeWord(rule.domainType())) {
            words.label(*word);
        }
    }
    return words;
}

} // namespace

CustomRuleSearch CustomRuleSearch::initWithCustomRule(const CustomRule& rule)
{
    CustomRuleSearch search;
    search.takeIdentifiers(rule);
    const auto english = search.processForEnglish(rule);
    const auto arabic = search.processForArabic(rule);
    search.m_content = english + ' ' + arabic;
    return search;
}

std::vector<CustomRuleSearch>
CustomRuleSearch::initWithCustomRules(const std::vector<std::shared_ptr<CustomRule>>& rules)
{
    std::vector<CustomRuleSearch> rows;
    rows.reserve(rules.size());
    for (const auto& rule : rules) {
        rows.push_back(initWithCustomRule(*rule));
    }
    return rows;
}

std::string CustomRuleSearch::processForEnglish(const CustomRule& rule)
{
    takeIdentifiers(rule);
    return describe(rule, Language::english).joined();
}

std::string CustomRuleSearch::processForArabic(const CustomRule& rule)
{
    takeIdentifiers(rule);
    return describe(rule, Language::arabic).normalized();
}

void CustomRuleSearch::takeIdentifiers(const CustomRule& rule)
{
    m_ruleID = rule.ruleID();
    m_blockerProfileID = rule.blockerProfileID();
}

} // namespace qm
