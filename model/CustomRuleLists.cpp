/*
 * Converts rule kinds between interface and stored names, and turns lists of custom rules into the
 * elements of a rule file and back. Writing wraps each rule record in one serializer data block,
 * or emits the rule's top-URL rule object. Reading goes the other way through initWithData or the
 * Safari readers, then hands each rule to ParsedRules. ParsedRules gives every rule an identifier
 * and the target profile, and keeps one rule per website-list action. FoldedWebsites gathers the
 * websites of later rules of that action, and the joined list is written into the first rule only
 * in take(), so take() must follow the last add().
 */
#include "model/CustomRule.h"
#include "model/Generator.h"
#include "model/Localization.h"
#include "model/RuleKinds.h"
#include "model/SafariRuleText.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace qm {
namespace {

// Matched at the very end of the filter; its three characters are cut and a lone "$" is put back.
constexpr std::string_view kEndsWithAnyQuery = "/?$";

// Compares each name with the localised English name of every kind, so localisation runs once per
// pair. The first matching kind wins; a name with no match adds nothing, so the result can be
// shorter than the input.
template <std::size_t N>
std::vector<std::string> storedNames(const std::vector<std::string>& names,
                                     const std::array<RuleKind, N>& kinds)
{
    std::vector<std::string> stored;
    for (const auto& name : names) {
        for (const auto& kind : kinds) {
            if (localizedString(kind.english) == name) {
                stored.emplace_back(kind.stored);
                break;
            }
        }
    }
    return stored;
}

// The reverse lookup: each name equal to a kind's stored name gives that kind's localised name, in
// input order; duplicates are kept and unknown names dropped.
template <std::size_t N>
std::vector<std::string> interfaceNames(const std::vector<std::string>& names,
                                        const std::array<RuleKind, N>& kinds)
{
    std::vector<std::string> shown;
    for (const auto& name : names) {
        for (const auto& kind : kinds) {
            if (kind.stored == name) {
                shown.push_back(localizedString(kind.english));
                break;
            }
        }
    }
    return shown;
}

// The two secure actions, which the record and rule-list readers leave out unless secure services
// are allowed.
bool isSecureAction(BlockerAction action)
{
    return action == BlockerAction::secureWebsites || action == BlockerAction::secureContent;
}

// A rule record wrapped in one data block of the field codec.
Bytes recordBlock(const CustomRule& rule)
{
    // The codec is set up for writing before the record goes in; the output is that single data
    // block.
    Serializer serializer;
    serializer.setupForWriting();
    serializer.writeData(rule.convertToData());
    return serializer.outputData();
}

std::optional<CustomRule> ruleOfRecordBlock(const Bytes& block)
{
    // Reads one data block and parses it as a rule record; nothing whenever initWithData refuses
    // the bytes read.
    Serializer serializer;
    serializer.setupForReading(block);
    return CustomRule::initWithData(serializer.readData());
}

// "text/?$" of an ends-with filter becomes "text$".
void dropAnyQueryBeforeEnd(CustomRule& rule)
{
    const auto& filter = rule.filter();
    // Only ends-with filters change; a contains filter ending in "/?$" stays. Example: "ads/?$"
    // (size 6) keeps substr(0, 3), "ads", and becomes "ads$".
    if (rule.filterInfo() == FilterInfo::endsWith && filter &&
        filter->ends_with(kEndsWithAnyQuery)) {
        rule.setFilter(filter->substr(0, filter->size() - kEndsWithAnyQuery.size()) + "$");
    }
}

// The websites of a website-list rule as later rules of its action fold into
// it: each later rule's websites that none before it had go in front. Kept as
// pieces and joined once, so that folding many rules takes linear time.
class FoldedWebsites {
public:
    // m_seen is built from m_first, which works because m_first is declared, and so initialised,
    // first. Starting from the first rule's sites, later rules add only sites nothing before them
    // had.
    explicit FoldedWebsites(const OptString& first)
        : m_first(splitList(first))
        , m_seen(m_first.begin(), m_first.end())
    {
    }

    // Each fold adds one piece, possibly empty. m_seen is updated only after the loop, so repeats
    // inside one rule's list are all kept. Example: first "a,b", later "b,c,c" gives the piece
    // ["c","c"].
    void fold(const OptString& later)
    {
        std::vector<std::string> added;
        const auto entries = splitList(later);
        for (const auto& entry : entries) {
            if (!m_seen.contains(entry)) {
                added.push_back(entry);
            }
        }
        m_seen.insert(entries.begin(), entries.end());
        m_pieces.push_back(std::move(added));
    }

    // True after any fold, even one that added nothing; this is what makes take() rewrite the
    // first rule's websites.
    bool folded() const { return !m_pieces.empty(); }

    // The newest rule's websites first, the first rule's last.
    std::string joined() const
    {
        std::string text;
        bool any = false;
        const auto add = [&](const std::vector<std::string>& entries) {
            for (const auto& entry : entries) {
                if (any) {
                    text += ',';
                }
                text += entry;
                any = true;
            }
        };
        // Commas go only between entries, so empty pieces leave no stray commas. Example: first
        // "a", then folds of "b" and "c" give "c,b,a".
        for (auto piece = m_pieces.rbegin(); piece != m_pieces.rend(); ++piece) {
            add(*piece);
        }
        add(m_first);
        return text;
    }

private:
    std::vector<std::string> m_first;
    std::unordered_set<std::string> m_seen;
    std::vector<std::vector<std::string>> m_pieces;
};

// Collects parsed rules for one profile: each identified for its action
// there; a website action's later rules fold into its first one.
class ParsedRules {
public:
    // Keeps a view, not a copy; the caller's identifier must outlive this object, as the
    // parameters of the two parse functions do.
    explicit ParsedRules(std::string_view blockerProfileID)
        : m_blockerProfileID(blockerProfileID)
    {
    }

    // Every rule is identified, even one that is then folded away. A later rule of a website-list
    // action gives only its domains to the fold; its name, filter and other fields are discarded.
    void add(CustomRule rule)
    {
        const auto action = rule.action();
        rule.setRuleID(Generator::customRuleID(action, m_blockerProfileID));
        rule.setBlockerProfileID(std::string(m_blockerProfileID));
        if (isWebsiteListAction(action)) {
            if (const auto first = m_websiteRules.find(action); first != m_websiteRules.end()) {
                first->second.websites.fold(rule.domains());
                return;
            }
        }
        // Shared so that m_rules and m_websiteRules hold the same rule, and take() can change its
        // domains in place.
        auto shared = std::make_shared<CustomRule>(std::move(rule));
        if (isWebsiteListAction(action)) {
            m_websiteRules.emplace(action, WebsiteRule{shared, FoldedWebsites(shared->domains())});
        }
        m_rules.push_back(std::move(shared));
    }

    // Rules that were never folded into keep their domains text exactly as read. The rules come
    // out in order of first appearance, and m_rules is moved from, so take() is meant to be called
    // once.
    std::vector<CustomRulePtr> take()
    {
        for (auto& [action, websiteRule] : m_websiteRules) {
            if (websiteRule.websites.folded()) {
                websiteRule.rule->setDomains(websiteRule.websites.joined());
            }
        }
        return std::move(m_rules);
    }

private:
    struct WebsiteRule {
        CustomRulePtr rule;
        FoldedWebsites websites;
    };

    std::string_view m_blockerProfileID;
    std::vector<CustomRulePtr> m_rules;
    std::map<BlockerAction, WebsiteRule> m_websiteRules;
};

} // namespace

std::vector<std::string>
CustomRule::convertResourcesFromUIToData(const std::vector<std::string>& names)
{
    return storedNames(names, kResourceKinds);
}

std::vector<std::string>
CustomRule::convertResourcesFromDataToUI(const std::vector<std::string>& names)
{
    return interfaceNames(names, kResourceKinds);
}

std::vector<std::string> CustomRule::convertLoadsFromUIToData(const std::vector<std::string>& names)
{
    return storedNames(names, kLoadKinds);
}

std::vector<std::string> CustomRule::convertLoadsFromDataToUI(const std::vector<std::string>& names)
{
    return interfaceNames(names, kLoadKinds);
}

// Pieces are compared with stored names exactly, without localisation. Each list is checked
// against its own table, so a load name in the resources list makes the rule fail.
bool CustomRule::hasKnownTypes() const
{
    const auto allKnown = [](const OptString& list, const auto& kinds) {
        return std::ranges::all_of(splitList(list), [&](const std::string& piece) {
            return std::ranges::any_of(kinds,
                                       [&](const RuleKind& kind) { return kind.stored == piece; });
        });
    };
    return allKnown(m_resources, kResourceKinds) && allKnown(m_loads, kLoadKinds);
}

std::vector<CustomRuleFileElement>
CustomRule::generateCustomRules(const std::vector<CustomRulePtr>& rules, FileOption fileOption)
{
    std::vector<CustomRuleFileElement> elements;
    if (fileOption != FileOption::customRules && fileOption != FileOption::contentBlockerList) {
        return elements;
    }
    elements.reserve(rules.size());
    // One element per rule, in input order; every pointer is dereferenced, so each entry must hold
    // a rule.
    for (const auto& rule : rules) {
        if (fileOption == FileOption::customRules) {
            elements.emplace_back(recordBlock(*rule));
        } else {
            elements.emplace_back(rule->convertToSafariData2());
        }
    }
    return elements;
}

std::optional<std::vector<CustomRulePtr>>
CustomRule::parseCustomRules(const std::vector<CustomRuleFileElement>& elements,
                             std::string_view blockerProfileID, FileOption fileOption,
                             bool safariServices, std::size_t* unreadableElements)
{
    ParsedRules parsed(blockerProfileID);
    // Counts the element when a counter was given and reports whether one was. For rule objects,
    // that answer decides between skipping the element and failing the whole list; rule records
    // are skipped either way.
    const auto unreadable = [&] {
        if (unreadableElements) {
            ++*unreadableElements;
        }
        return unreadableElements != nullptr;
    };
    switch (fileOption) {
    case FileOption::customRules:
        for (const auto& element : elements) {
            // An element holding the other alternative counts as unreadable, just like a record
            // that does not parse.
            const auto* block = std::get_if<Bytes>(&element);
            auto rule = block ? ruleOfRecordBlock(*block) : std::nullopt;
            if (!rule) {
                unreadable();
                continue;
            }
            // Secure rules are dropped without being counted as unreadable.
            if (isSecureAction(rule->action()) && !safariServices) {
                continue;
            }
            // Done before add(), so the rule that is kept or folded already has the shortened
            // filter.
            dropAnyQueryBeforeEnd(*rule);
            parsed.add(std::move(*rule));
        }
        break;
    case FileOption::contentBlockerList:
        for (const auto& element : elements) {
            const auto* object = std::get_if<nlohmann::json>(&element);
            auto rule = object ? initWithSafariData(*object) : std::nullopt;
            if (!rule) {
                if (unreadable()) {
                    continue;
                }
                // Without a counter, one unreadable object discards every rule parsed so far.
                return std::nullopt;
            }
            // Rule objects carry no name, so each gets the default; rule records keep the name
            // they had.
            rule->setRuleName(std::string(kNewRuleName));
            parsed.add(std::move(*rule));
        }
        break;
    default:
        break;
    }
    // Runs last so that the folded website lists are written into their first rules.
    return parsed.take();
}

std::vector<CustomRulePtr>
CustomRule::parseContentBlockerList(const std::vector<nlohmann::json>& objects,
                                    std::string_view blockerProfileID, bool safariServices,
                                    std::size_t& unreadableElements)
{
    ParsedRules parsed(blockerProfileID);
    for (const auto& object : objects) {
        // Unlike the rule-object branch of parseCustomRules, an unreadable object here is always
        // skipped and counted, never fatal.
        auto rule = initWithSafariData2(object);
        if (!rule) {
            ++unreadableElements;
            continue;
        }
        // Filtered after parsing and before naming; these rules are not counted as unreadable.
        if (isSecureAction(rule->action()) && !safariServices) {
            continue;
        }
        rule->setRuleName(std::string(kNewRuleName));
        parsed.add(std::move(*rule));
    }
    return parsed.take();
}

} // namespace qm
