/*
 * Turns the text of one `<family>.<language>.rules` source into rule rows and error messages.
 * parseRuleSource first reads the family and language from the file name, then feeds each line,
 * numbered from 1, to a SourceParser. The parser skips blank and `#` lines, uses `@date` and
 * `@version` lines to set state that applies to the rules below them, and reads every other line
 * as a rule. A rule line is checked first for key combinations and then for each value before
 * makeRule builds its row. A faulty line adds one "file:line: message" and is dropped, and parsing
 * goes on, so one pass reports every bad line.
 */
#include "tools/rules-db/RuleSourceParser.h"

#include "model/ContentRuleSyntax.h"
#include "platform/Paths.h"
#include "tools/rules-db/RuleLanguage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <variant>

namespace qm {
namespace {

// Links the family word of a file name to the blocker type that every rule in the file gets; note
// that "social" gives BlockerType::socialMedia.
struct Family {
    std::string_view name;
    BlockerType blocker;
};

constexpr std::array<Family, 4> kFamilies = {{
    {"ads", BlockerType::ads},
    {"tracking", BlockerType::tracking},
    {"social", BlockerType::socialMedia},
    {"banners", BlockerType::banners},
}};

// The only names allowed in resources=; resourceTypeError lists them again in its message, so the
// two must change together.
constexpr std::array<std::string_view, 9> kResourceTypes = {
    "document", "image", "style-sheet", "script", "font", "raw", "svg-document", "media", "popup"};

// The only keys a rule line may use; the message in readRule repeats this list.
constexpr std::array<std::string_view, 9> kKeys = {"host", "url",    "css",  "resources", "loads",
                                                   "on",   "except", "case", "id"};

// What the file name says about every rule in the file.
struct SourceName {
    std::string familyName;
    BlockerType blocker = BlockerType::ads;
    std::string languageCode;
    std::int64_t language = 0;
};

// Example: "dir/ads.fr.rules" gives familyName "ads", languageCode "fr" and language 5. The
// directory is dropped, and everything from the second dot on must be exactly ".rules", so
// "ads.fr.x.rules" is refused.
std::variant<SourceName, std::string> readSourceName(const std::string& file)
{
    const auto name = std::filesystem::path(file).filename().string();
    const auto firstDot = name.find('.');
    const auto secondDot = name.find('.', firstDot + 1);
    if (firstDot == std::string::npos || secondDot == std::string::npos ||
        name.substr(secondDot) != ".rules") {
        return std::string("the file name must be <family>.<language>.rules");
    }
    SourceName source;
    source.familyName = name.substr(0, firstDot);
    source.languageCode = name.substr(firstDot + 1, secondDot - firstDot - 1);
    const auto family = std::find_if(kFamilies.begin(), kFamilies.end(),
                                     [&](const Family& f) { return f.name == source.familyName; });
    if (family == kFamilies.end()) {
        return "unknown rule family \"" + source.familyName +
               "\" (families: ads, tracking, social, banners)";
    }
    source.blocker = family->blocker;
    const auto language = ruleLanguageNumber(source.languageCode);
    if (!language) {
        return "unknown rule language \"" + source.languageCode + "\"";
    }
    source.language = *language;
    return source;
}

// Only space and tab count as blanks; any other control character, '\r' included, fails the ASCII
// check in readLine.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Keeps empty items: "a,,b" gives {"a", "", "b"} and "" gives {""}. A text that ends in '\n'
// therefore yields a last empty line, which readLine skips as blank.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
        const auto found = text.find(separator, start);
        items.push_back(text.substr(start, found - start));
        if (found == std::string_view::npos) {
            return items;
        }
        start = found + 1;
    }
}

// A comma list without empty or repeated items, each checked by `itemError`.
template <typename Check>
std::optional<std::string> listError(std::string_view text, Check itemError)
{
    // The views point into `text`, which stays alive for the whole call.
    std::set<std::string_view> seen;
    for (const auto item : split(text, ',')) {
        if (item.empty()) {
            return std::string("empty item in the list (no spaces around commas)");
        }
        if (!seen.insert(item).second) {
            return "\"" + std::string(item) + "\" is listed twice";
        }
        if (auto error = itemError(item)) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<std::string> resourceTypeError(std::string_view type)
{
    if (std::find(kResourceTypes.begin(), kResourceTypes.end(), type) != kResourceTypes.end()) {
        return std::nullopt;
    }
    return "unknown resource type \"" + std::string(type) +
           "\" (types: document, image, style-sheet, script, font, raw, svg-document, media, "
           "popup)";
}

// Always 16 lowercase hex digits, zero-padded. It is used for default rule ids, so an id stays the
// same as long as the rule's content key does.
std::string hexDigest(std::string_view text)
{
    // FNV-1a, 64 bits: a stable digest, not a secure one.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// Example: "2025-01-31" gives the seconds from the epoch to midnight UTC of that day. A month of
// 13 or a day like 02-30 fails date.ok().
std::optional<std::int64_t> readDate(std::string_view text)
{
    // YYYY-MM-DD
    const auto number = [&](std::size_t start, std::size_t length) -> std::optional<int> {
        int value = 0;
        const auto* end = text.data() + start + length;
        const auto [rest, error] = std::from_chars(text.data() + start, end, value);
        // Requiring rest == end means every character of the field must be part of the number.
        return error == std::errc() && rest == end ? std::optional(value) : std::nullopt;
    };
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::sys_days(date).time_since_epoch())
        .count();
}

// The key=value items of one rule line.
using Values = std::map<std::string_view, std::string_view>;

// Carries state from line to line: the last good @date and @version apply to every rule below them
// until the next directive, and m_line is the line being read, used in messages and in each rule's
// origin.
class SourceParser {
public:
    SourceParser(const std::string& file, SourceName name)
        : m_file(file)
        , m_name(std::move(name))
    {
    }

    void readLine(std::string_view line, int number)
    {
        m_line = number;
        // Checked on the raw line, before trimming, so the column counts from the start of the
        // line; tabs are allowed.
        for (std::size_t index = 0; index < line.size(); ++index) {
            const char c = line[index];
            if (!isBlank(c) && (c < ' ' || c > '~')) {
                fail("column " + std::to_string(index + 1) +
                     ": only ASCII text is allowed (no control characters)");
                return;
            }
        }
        const auto text = trimmed(line);
        // Comments are whole lines only; a '#' after a rule's first word becomes part of a value.
        if (text.empty() || text.front() == '#') {
            return;
        }
        if (text.front() == '@') {
            readDirective(text);
        } else {
            readRule(text);
        }
    }

    ParsedRuleSource take() { return std::move(m_result); }

private:
    void fail(std::string message)
    {
        m_result.errors.push_back(m_file + ":" + std::to_string(m_line) + ": " + message);
    }

    void readDirective(std::string_view text)
    {
        // A directive with no value, such as a bare "@date", gets an empty value and fails.
        const auto split = std::find_if(text.begin(), text.end(), isBlank) - text.begin();
        const auto name = text.substr(0, split);
        const auto value = trimmed(text.substr(split));
        if (name == "@date") {
            if (const auto date = readDate(value)) {
                // A failed @date leaves the earlier date in force for the rules below.
                m_date = date;
            } else {
                fail("@date needs a date like 2025-01-31, found \"" + std::string(value) + "\"");
            }
        } else if (name == "@version") {
            if (value == "1" || value == "2") {
                m_version = value[0] - '0';
            } else {
                fail("@version must be 1 or 2, found \"" + std::string(value) + "\"");
            }
        } else {
            fail("unknown directive \"" + std::string(name) + "\" (directives: @date, @version)");
        }
    }

    // The action word, then key=value items; css= takes the rest of the line.
    void readRule(std::string_view text)
    {
        // Example: "block host=example.com resources=script,image" gives the action blockContent
        // and the values {host, resources}.
        const auto split = std::find_if(text.begin(), text.end(), isBlank) - text.begin();
        const auto word = text.substr(0, split);
        std::optional<BlockerAction> action;
        if (word == "block") {
            action = BlockerAction::blockContent;
        } else if (word == "hide") {
            action = BlockerAction::hideContent;
        } else if (word == "allow") {
            action = BlockerAction::allowContent;
        } else {
            fail("unknown action \"" + std::string(word) + "\" (actions: block, hide, allow)");
            return;
        }
        Values values;
        auto rest = trimmed(text.substr(split));
        while (!rest.empty()) {
            // Because css= swallows the rest of the line, it must be the last item; a later on=
            // would become part of the selector.
            const bool isSelector = rest.starts_with("css=");
            const auto end = isSelector
                                 ? rest.size()
                                 : std::find_if(rest.begin(), rest.end(), isBlank) - rest.begin();
            const auto item = rest.substr(0, end);
            rest = trimmed(rest.substr(end));
            // The item is split at its first '=', so "url=a=b" has the key "url" and the value
            // "a=b".
            const auto equals = item.find('=');
            if (equals == std::string_view::npos) {
                fail("expected key=value, found \"" + std::string(item) + "\"");
                return;
            }
            const auto key = item.substr(0, equals);
            // Only a css= value can hold inner blanks; for every other key, the item ends at the
            // first blank.
            const auto value = trimmed(item.substr(equals + 1));
            if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
                fail("unknown key \"" + std::string(key) +
                     "\" (keys: host, url, css, resources, loads, on, except, case, id)");
                return;
            }
            if (value.empty()) {
                fail(std::string(key) + "= needs a value");
                return;
            }
            if (!values.emplace(key, value).second) {
                fail(std::string(key) + "= is given twice");
                return;
            }
        }
        // The date is checked after the items are read, so a syntax fault is reported first; at
        // most one message is given per line.
        if (!m_date) {
            fail("a rule needs an @date line above it");
            return;
        }
        if (auto error = ruleError(*action, values)) {
            fail(*error);
            return;
        }
        m_result.rules.push_back(makeRule(*action, values));
    }

    static std::optional<std::string> ruleError(BlockerAction action, const Values& values)
    {
        // Combination faults win over value faults, so a line reports the first of these.
        if (auto error = combinationError(action, values)) {
            return error;
        }
        return valueError(values);
    }

    // Which keys the action needs and allows, and which exclude each other.
    static std::optional<std::string> combinationError(BlockerAction action, const Values& values)
    {
        const auto has = [&](std::string_view key) { return values.contains(key); };
        const bool hide = action == BlockerAction::hideContent;
        if (has("host") && has("url")) {
            return "host= and url= cannot both be given";
        }
        // A block or allow rule must have exactly one of host= and url=, together with the earlier
        // test.
        if (!hide && !has("host") && !has("url")) {
            return "a block or allow rule needs host= or url=";
        }
        if (hide && !has("css")) {
            return "a hide rule needs css=";
        }
        if (!hide && has("css")) {
            return "css= is only for hide rules";
        }
        if (hide && (has("resources") || has("loads"))) {
            return "resources= and loads= are not for hide rules";
        }
        if (has("on") && has("except")) {
            return "on= and except= cannot both be given";
        }
        // case= applies only to url= filters, because host filters are built from lower-case host
        // names.
        if (has("case") && !has("url")) {
            return "case=sensitive needs url= (host names are lower case)";
        }
        return std::nullopt;
    }

    // The first value, in key order, that is not valid for its key.
    static std::optional<std::string> valueError(const Values& values)
    {
        // std::map orders keys alphabetically, so "first" here means css before except before
        // host, and so on.
        for (const auto& [key, value] : values) {
            if (auto error = keyValueError(key, value)) {
                return std::string(key) + "=: " + *error;
            }
        }
        return std::nullopt;
    }

    static std::optional<std::string> keyValueError(std::string_view key, std::string_view value)
    {
        // host=, on= and except= items all go through websiteError, and url= goes through
        // urlFilterError; keys not named below have no value check.
        if (key == "host") {
            return websiteError(value);
        }
        if (key == "url") {
            return urlFilterError(value);
        }
        if (key == "css") {
            return selectorError(value);
        }
        if (key == "resources") {
            return listError(value, resourceTypeError);
        }
        // A valid loads= value falls through to the nullopt at the end.
        if (key == "loads" && value != "first-party" && value != "third-party") {
            return std::string("must be first-party or third-party");
        }
        if (key == "on" || key == "except") {
            return listError(value, websiteError);
        }
        if (key == "case" && value != "sensitive") {
            return std::string("can only be sensitive");
        }
        if (key == "id" && !platform::isSafeIdentifier(value)) {
            return std::string("may hold only letters, digits, \"_\" and \"-\"");
        }
        return std::nullopt;
    }

    // Assumes readRule has already checked the line: m_date is set and the key combinations are
    // valid.
    RuleRow makeRule(BlockerAction action, const Values& values)
    {
        const auto optional = [&](std::string_view key) -> OptString {
            const auto found = values.find(key);
            return found == values.end() ? std::nullopt : OptString(std::string(found->second));
        };
        RuleRow rule;
        rule.blocker = m_name.blocker;
        rule.action = action;
        rule.selector = optional("css");
        if (const auto host = optional("host")) {
            // A host= value is turned into a URL filter by websiteFilter, while url= is stored as
            // written.
            rule.filter = websiteFilter(*host);
        } else {
            rule.filter = optional("url");
        }
        if (!rule.filter && action == BlockerAction::hideContent) {
            // A hide rule with neither host= nor url= gets the filter ".*".
            rule.filter = ".*";
        }
        rule.resources = optional("resources");
        rule.loads = optional("loads");
        // on= gives specifiedWebsites and except= gives exceptWebsites; with neither, domains
        // stays empty and domainType keeps allWebsites from RuleRow.
        if (const auto on = optional("on")) {
            rule.domains = on;
            rule.domainType = BlockerDomainType::specifiedWebsites;
        } else if (const auto except = optional("except")) {
            rule.domains = except;
            rule.domainType = BlockerDomainType::exceptWebsites;
        }
        rule.addDate = *m_date;
        rule.language = m_name.language;
        rule.filterSensitive = values.contains("case") ? 1 : 0;
        rule.version = m_version;
        rule.origin = {m_file, m_line};
        // Set last because ruleContentKey reads the fields filled in above; the id is not part of
        // that key. A default id looks like "ads-fr-" followed by 16 hex digits.
        rule.ruleID = optional("id").value_or(m_name.familyName + "-" + m_name.languageCode + "-" +
                                              hexDigest(ruleContentKey(rule)));
        return rule;
    }

    std::string m_file;
    SourceName m_name;
    int m_line = 0;
    std::optional<std::int64_t> m_date;
    std::int64_t m_version = 1;
    ParsedRuleSource m_result;
};

} // namespace

// A bad file name gives no rules and one message, and no line is read. Otherwise every line is
// read, even after errors.
ParsedRuleSource parseRuleSource(const std::string& file, std::string_view text)
{
    auto name = readSourceName(file);
    if (auto* error = std::get_if<std::string>(&name)) {
        return {{}, {file + ": " + *error}};
    }
    SourceParser parser(file, std::get<SourceName>(std::move(name)));
    int number = 0;
    // Line numbers start at 1; a '\r' before '\n' stays on the line and fails the ASCII check.
    for (const auto line : split(text, '\n')) {
        parser.readLine(line, ++number);
    }
    return parser.take();
}

} // namespace qm
