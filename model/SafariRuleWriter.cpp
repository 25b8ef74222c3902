/*
 * Writes ProfileRuleView records as compact JSON rule objects of the content-blocker list by
 * appending literal key texts straight onto the output string. KeyTexts builds each quoted key and
 * colon once, and keyTexts() shares one instance with every call. Members puts the commas between
 * one object's members. append writes the action object and then the trigger object, whose website
 * member makeWebsites builds into m_websites; the writer's scratch strings are reused from rule to
 * rule. appendIdentityKey writes a dash-joined text of a rule's fields.
 */
#include "model/SafariRuleWriter.h"

#include "model/JsonText.h"
#include "model/SafariRuleText.h"

#include <charconv>

namespace qm {
namespace {

// "\"key\":" of each key, and the fixed text between the members.
struct KeyTexts {
    static std::string of(std::string_view key)
    {
        std::string text;
        appendJsonString(text, key);
        text += ':';
        return text;
    }

    // actionObject opens the outer and the action object, and triggerObject closes action and
    // opens trigger, so append only adds members and the closing "}}".
    std::string actionObject = '{' + of(safari_key::kAction) + '{';
    std::string triggerObject = "}," + of(safari_key::kTrigger) + '{';
    std::string selector = of(safari_key::kSelector);
    std::string type = of(safari_key::kType);
    std::string loadType = of(safari_key::kLoadType);
    std::string resourceType = of(safari_key::kResourceType);
    std::string urlFilter = of(safari_key::kUrlFilter);
    // The case-sensitivity member always has the value true, so key and value are written as one
    // text.
    std::string caseSensitive = of(safari_key::kUrlFilterIsCaseSensitive) + "true";
};

const KeyTexts& keyTexts()
{
    // Built on the first call and shared by every later one.
    static const KeyTexts texts;
    return texts;
}

// The members of one object, each after a comma but the first.
class Members {
public:
    explicit Members(std::string& out)
        : m_out(out)
    {
    }

    // Writes the key text and gives the string for the value.
    std::string& next(std::string_view keyText)
    {
        // The first member of an object gets no leading comma.
        if (!m_first) {
            m_out += ',';
        }
        m_first = false;
        m_out += keyText;
        // Returns the output itself, so the caller appends the value right after the key.
        return m_out;
    }

private:
    std::string& m_out;
    bool m_first = true;
};

// The pieces of a comma-separated text as an array, as splitList() cuts
// them; nothing for an absent or empty text.
void commaList(Members& members, std::string_view keyText,
               const std::optional<std::string_view>& text)
{
    // An absent or empty text adds no member at all rather than an empty array.
    if (!text || text->empty()) {
        return;
    }
    auto& out = members.next(keyText);
    out += '[';
    std::string_view rest = *text;
    // Writes each piece before a comma, then the remainder after the last one: "a,b" gives
    // ["a","b"] and "a," gives ["a",""].
    for (auto comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
        appendJsonString(out, rest.substr(0, comma));
        out += ',';
        rest.remove_prefix(comma + 1);
    }
    appendJsonString(out, rest);
    out += ']';
}

void appendNumber(std::string& out, std::int64_t value)
{
    // 24 characters hold the 20 of the longest int64 text, minus sign included.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

} // namespace

void SafariRuleWriter::makeWebsites(const ProfileRuleView& rule)
{
    // Cleared first so that a rule without websites does not carry over the previous rule's
    // member.
    m_websites.clear();
    const auto form = websiteConditionForm(rule.domainType);
    if (!form || !rule.domains || rule.domains->empty()) {
        return;
    }
    // Cuts the list as splitList does but writes each value straight into m_websites, reusing
    // m_value for each entry instead of building a vector.
    std::string_view rest = *rule.domains;
    bool first = true;
    while (true) {
        const auto comma = rest.find(',');
        makeWebsiteValue(rest.substr(0, comma), *form, m_value);
        if (first) {
            // A first value that is empty drops the condition.
            if (m_value.empty()) {
                // The key is written only after this check, so m_websites is still empty and
                // append skips the member.
                return;
            }
            appendJsonString(m_websites, form->key);
            m_websites += ":[";
        } else {
            m_websites += ',';
        }
        first = false;
        appendJsonString(m_websites, m_value);
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    m_websites += ']';
}

void SafariRuleWriter::append(std::string& out, const ProfileRuleView& rule)
{
    const auto& keys = keyTexts();
    out += keys.actionObject;
    Members action(out);
    if (const auto selector = safariActionSelector(rule.action, rule.selector)) {
        appendJsonString(action.next(keys.selector), *selector);
    }
    const auto type = safariActionType(rule.action);
    // The type is written when a filter exists or the action does not need one.
    if (type && (rule.filter || !safariActionTypeNeedsFilter(rule.action))) {
        appendJsonString(action.next(keys.type), *type);
    }
    out += keys.triggerObject;
    Members trigger(out);
    makeWebsites(rule);
    const auto form = websiteConditionForm(rule.domainType);
    // "if-top-url" sorts before "load-type" and "resource-type" and "unless-top-url" after them,
    // so the member's position depends on its key to keep the keys in sorted order.
    const bool ifTopUrl = form && form->key == safari_key::kIfTopUrl;
    if (ifTopUrl && !m_websites.empty()) {
        // m_websites already holds key, colon and array, so it is written as the key text with
        // nothing after it.
        trigger.next(m_websites);
    }
    commaList(trigger, keys.loadType, rule.loads);
    commaList(trigger, keys.resourceType, rule.resources);
    if (!ifTopUrl && !m_websites.empty()) {
        trigger.next(m_websites);
    }
    // m_converted keeps any IDNA output alive until it has been appended.
    if (const auto filter = safariUrlFilterText(rule.action, rule.filter, m_converted)) {
        appendJsonString(trigger.next(keys.urlFilter), *filter);
    }
    // Only exactly 1 writes the flag; any other value omits it.
    if (rule.filterSensitive == 1) {
        trigger.next(keys.caseSensitive);
    }
    out += "}}";
}

void appendIdentityKey(std::string& out, const ProfileRuleView& rule)
{
    appendNumber(out, rawValue(rule.action));
    // Absent and empty texts both write nothing between the dashes, so they give the same key.
    for (const auto& part : {rule.selector, rule.filter, rule.resources, rule.loads}) {
        out += '-';
        out += part.value_or(std::string_view());
    }
    out += '-';
    appendNumber(out, rawValue(rule.domainType));
    out += '-';
    out += rule.domains.value_or(std::string_view());
}

} // namespace qm
