#pragma once

#include "model/BlockerTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The pieces of the browser's content-blocker rule format that every writer of
// rule objects shares: the keys, the action types, and the texts made from a
// rule's fields.

namespace safari_key {
inline constexpr char kAction[] = "action";
inline constexpr char kTrigger[] = "trigger";
inline constexpr char kType[] = "type";
inline constexpr char kSelector[] = "selector";
inline constexpr char kUrlFilter[] = "url-filter";
inline constexpr char kUrlFilterIsCaseSensitive[] = "url-filter-is-case-sensitive";
inline constexpr char kResourceType[] = "resource-type";
inline constexpr char kLoadType[] = "load-type";
inline constexpr char kIfTopUrl[] = "if-top-url";
inline constexpr char kUnlessTopUrl[] = "unless-top-url";
inline constexpr char kIfDomain[] = "if-domain";
inline constexpr char kUnlessDomain[] = "unless-domain";
} // namespace safari_key

// The action "type" of the actions 1 to 8: "block" (1, 5), "css-display-none"
// (2), "block-cookies" (4), "ignore-previous-rules" (3, 6), "make-https" (7, 8);
// none for any other value.
std::optional<std::string_view> safariActionType(BlockerAction action);

// Whether the action gets its "type" only with a filter: block and secure
// rules (1, 5, 7, 8) without one have none.
bool safariActionTypeNeedsFilter(BlockerAction action);

// The "selector" of the action object: hide content (2) carries any set
// selector, the empty one included; allow websites and allow content (3, 6)
// only a non-empty one; every other action none.
std::optional<std::string_view> safariActionSelector(BlockerAction action,
                                                     std::optional<std::string_view> selector);

// The "url-filter" text: for the block actions (1, 5) the filter in its IDNA
// ASCII form, for the other actions 2 to 8 the filter as stored; none without a
// filter and for any other action.
OptString safariUrlFilter(BlockerAction action, const OptString& filter);
// The same as a view: of the filter itself when it needs no conversion, else
// of `converted`, which then holds the converted text.
std::optional<std::string_view> safariUrlFilterText(BlockerAction action,
                                                    std::optional<std::string_view> filter,
                                                    std::string& converted);

// The pieces of a stored comma-separated list, in order and untrimmed (an empty
// piece between two commas stays); none for an absent or empty text.
std::vector<std::string> splitList(const OptString& text);
// The pieces joined with ",", as a stored list holds them.
std::string joinList(const std::vector<std::string>& pieces);

// The text as a regular expression that matches it literally and that the
// browser accepts: a backslash before each of \ ^ $ . | ? * + ( ) [ ] { }, and
// every byte outside printable ASCII (controls, DEL, non-ASCII) as "%XX", which
// no host of a top URL holds. Host names come out as escapeData() gives them.
std::string escapeRegularExpression(std::string_view text);
void appendEscapedRegularExpression(std::string& out, std::string_view text);

// One website entry (in its ASCII form) as a top-URL pattern: "*name" matches
// the website and its subdomains, "^[^:]+://+([^:/]+\.)?name[:/]"; any other
// entry the website itself, "^[^:]+://+entry[:/]". The name is escaped with
// escapeRegularExpression().
std::string topUrlPattern(std::string_view entry);
void appendTopUrlPattern(std::string& out, std::string_view entry);

// The website entry that topUrlPattern() made the pattern of ("*name" or the
// name itself); none for any pattern that it does not give back exactly.
std::optional<std::string> websiteOfTopUrlPattern(std::string_view pattern);

// The website condition of a rule object: the key and its list of values.
struct WebsiteCondition {
    std::string_view key;
    std::vector<std::string> values;

    friend bool operator==(const WebsiteCondition&, const WebsiteCondition&) = default;
};

// A rule's websites in the top-URL form: each entry through the IDNA converter,
// then for the domain types 1 and 2 as topUrlPattern(), for 4 and 5 unchanged,
// under "if-top-url" (1, 4) or "unless-top-url" (2, 5). None for any other
// domain type, for no websites, and when the first value is empty.
std::optional<WebsiteCondition> topUrlCondition(const OptString& domains,
                                                BlockerDomainType domainType);

// How a domain type puts websites into a rule object: under which key, and
// whether each entry becomes a topUrlPattern(); none for the types without.
struct WebsiteConditionForm {
    std::string_view key;
    bool asPatterns = false;
};
std::optional<WebsiteConditionForm> websiteConditionForm(BlockerDomainType domainType);
// One website entry as the form's value, in place of what `out` held.
void makeWebsiteValue(std::string_view entry, const WebsiteConditionForm& form, std::string& out);

} // namespace qm
