/*
 * Checks the texts of URL filters, CSS selectors and website entries against the restricted syntax
 * the header describes, and builds the URL filter for a website entry. urlFilterError checks in
 * order: emptiness, length, forbidden characters, then structure. For structure, PatternReader
 * walks the filter left to right, counting atoms per open group and tracking whether a quantifier
 * may follow. Character classes and backslash escapes go through the shared helpers classError and
 * escapeError. selectorError checks length, then runs SelectorReader, a recursive-descent reader
 * over comma-separated selectors. Every check stops at the first fault, and most messages start
 * with a 1-based column.
 */
#include "model/ContentRuleSyntax.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qm {
namespace {

// Characters that a backslash may precede: the syntax characters that then
// stand for themselves. Letters and digits after a backslash would be
// character-class shorthands, back-references or assertions.
constexpr std::string_view kEscapable = "\\^$.*+?()[]/";
// The same set plus "-" so that a literal dash can be written inside a class: "[a\-z]" holds three
// single characters, not a range.
constexpr std::string_view kClassEscapable = "\\^$.*+?()[]/-";

// Measures size() in chars, so a limit of 16384 passes exactly 16384 characters and rejects 16385.
std::optional<std::string> lengthError(std::string_view what, std::string_view text)
{
    if (text.size() <= kMaxRuleFieldLength) {
        return std::nullopt;
    }
    return "the " + std::string(what) + " is longer than " + std::to_string(kMaxRuleFieldLength) +
           " characters";
}

// Accepts only 0x21 to 0x7e. Space, control characters, DEL and bytes of 0x80 and above all fail
// whether char is signed or unsigned.
bool isVisibleAscii(char c)
{
    return c > ' ' && c < 0x7f;
}

// Turns a 0-based index into a 1-based column: index 4 gives "column 5: ".
std::string at(std::size_t index)
{
    return "column " + std::to_string(index + 1) + ": ";
}

std::string quoted(char c)
{
    return std::string("\"") + c + "\"";
}

// The caller guarantees text[index] is a backslash. The character after it must exist and be in
// `escapable`: in "a\d" the escape at index 1 gives "column 2: the escape "\d" is not supported".
std::optional<std::string> escapeError(std::string_view text, std::size_t index,
                                       std::string_view escapable)
{
    if (index + 1 >= text.size()) {
        return at(index) + "the text ends with a backslash";
    }
    if (escapable.find(text[index + 1]) == std::string_view::npos) {
        return at(index) + "the escape \"\\" + text[index + 1] + "\" is not supported";
    }
    return std::nullopt;
}

// Reads one character class starting at text[start] == '['; on success
// `end` is the index of its closing bracket.
std::optional<std::string> classError(std::string_view text, std::size_t start, std::size_t& end)
{
    // Skips the optional negation caret, so "[^]" and "[]" both end with zero items and are
    // reported as empty.
    std::size_t index = start + 1;
    if (index < text.size() && text[index] == '^') {
        ++index;
    }
    // Each item is one character or a range; `previous` is the last single
    // character read, when a range may still start from it.
    std::optional<char> previous;
    std::size_t items = 0;
    while (index < text.size() && text[index] != ']') {
        char value = text[index];
        if (value == '[') {
            return at(index) + "\"[\" inside a character class must be escaped";
        }
        // A dash opens a range only after a single character and before something other than "]".
        // A leading "[-a]" or trailing "[a-]" dash is therefore a literal item.
        const bool isRangeDash =
            value == '-' && previous && index + 1 < text.size() && text[index + 1] != ']';
        if (isRangeDash) {
            std::size_t high = index + 1;
            char last = text[high];
            if (last == '\\') {
                if (auto error = escapeError(text, high, kClassEscapable)) {
                    return error;
                }
                last = text[++high];
            } else if (last == '[') {
                return at(high) + "\"[\" inside a character class must be escaped";
            }
            // Compares the chars directly: "[z-a]" fails with its column at the dash.
            if (last < *previous) {
                return at(index) + "the range " + *previous + "-" + last + " is reversed";
            }
            // Clearing `previous` stops a range from chaining, so the second dash of "[a-c-e]"
            // reaches the check below instead of forming a range.
            previous.reset();
            index = high + 1;
            continue;
        }
        // A dash after a range that is not the class's last character is rejected; "[a-c-]" still
        // passes because its dash is followed by "]".
        if (value == '-' && items > 0 && !previous && index + 1 < text.size() &&
            text[index + 1] != ']') {
            return at(index) + "\"-\" after a range must be escaped";
        }
        if (value == '\\') {
            if (auto error = escapeError(text, index, kClassEscapable)) {
                return error;
            }
            // The escaped character becomes an ordinary single item and may start a range.
            value = text[++index];
        }
        previous = value;
        ++items;
        ++index;
    }
    // Running out of text before "]" reports the column of the opening bracket: "[abc" gives
    // column 1.
    if (index >= text.size()) {
        return at(start) + "the character class is not closed";
    }
    if (items == 0) {
        return at(start) + "the character class is empty";
    }
    // `end` is written only on success. PatternReader passes its own m_index here, so it then
    // rests on "]", and its loop increment steps past the class.
    end = index;
    return std::nullopt;
}

// The characters a filter may not hold anywhere.
std::optional<std::string> characterError(std::string_view filter)
{
    // Runs over the whole filter before any structure is read, so "a|b" is reported for its bar
    // whatever else the filter holds.
    for (std::size_t index = 0; index < filter.size(); ++index) {
        const char c = filter[index];
        if (!isVisibleAscii(c)) {
            return at(index) + "only ASCII letters, digits and punctuation are allowed, no spaces";
        }
        if (c == '|') {
            return at(index) + "\"|\" is not supported: write one rule per alternative";
        }
        if (c == '{' || c == '}') {
            return at(index) + quoted(c) + " is not supported: repeat with *, + or ?";
        }
    }
    return std::nullopt;
}

// Walks a filter's atoms, anchors, groups and quantifiers, left to right.
class PatternReader {
public:
    // Holds a view, so the filter must outlive the reader. State is never reset, so each reader
    // runs error() once.
    explicit PatternReader(std::string_view filter)
        : m_filter(filter)
    {
    }

    std::optional<std::string> error()
    {
        // Indexes [0] without a check because urlFilterError rejects empty filters first. A
        // leading "^" is stepped over, since it is legal only there. Each readAt leaves m_index on
        // the last character it used, and the loop increment moves on.
        for (m_index = m_filter[0] == '^' ? 1 : 0; m_index < m_filter.size(); ++m_index) {
            if (auto error = readAt()) {
                return error;
            }
        }
        // An entry left above the top level means an unclosed group: "(ab" fails here, without a
        // column.
        if (m_groups.size() > 1) {
            return std::string("\"(\" is not closed");
        }
        // No atom at the top level: "^", "$" and "^$" all fail here, because anchors are never
        // counted as atoms.
        if (m_groups.back() == 0) {
            return std::string("the filter has no characters to match besides \"^\" and \"$\"");
        }
        return std::nullopt;
    }

private:
    // Reads the character at m_index; m_index ends on the last one read.
    std::optional<std::string> readAt()
    {
        const char c = m_filter[m_index];
        switch (c) {
        case '^':
            return at(m_index) + "\"^\" is only allowed at the start of the filter";
        case '$':
            // "$" must be the final character and outside any group, so "(a$)" fails. Clearing
            // both flags keeps it from being quantified.
            if (m_index + 1 != m_filter.size() || m_groups.size() > 1) {
                return at(m_index) + "\"$\" is only allowed at the end of the filter";
            }
            m_canRepeat = false;
            m_afterQuantifier = false;
            return std::nullopt;
        case '(':
            return readGroupOpening();
        case ')':
            return readGroupClosing();
        case ']':
            return at(m_index) + "\"]\" has no matching \"[\"";
        case '*':
        case '+':
        case '?':
            return readQuantifier(c);
        case '[':
            // On success the whole class counts as one atom that may be repeated, as in "[0-9]+".
            if (auto error = classError(m_filter, m_index, m_index)) {
                return error;
            }
            break;
        case '\\':
            if (auto error = escapeError(m_filter, m_index, kEscapable)) {
                return error;
            }
            // Skips the escaped character so that "\." counts as a single atom.
            ++m_index;
            break;
        default:
            break;
        }
        // Letters, digits, "." and other punctuation each count as one atom.
        countAtom();
        return std::nullopt;
    }

    std::optional<std::string> readGroupOpening()
    {
        // Rejects "(?:", "(?=" and the like. The new group starts with zero atoms, and a
        // quantifier right after "(" has nothing to repeat: "(*a)" fails.
        if (m_index + 1 < m_filter.size() && m_filter[m_index + 1] == '?') {
            return at(m_index) + "groups starting with \"(?\" are not supported";
        }
        m_groups.push_back(0);
        m_canRepeat = false;
        m_afterQuantifier = false;
        return std::nullopt;
    }

    // A closed group is one atom of the group around it.
    std::optional<std::string> readGroupClosing()
    {
        // Only the top-level entry is left, so this ")" closes nothing: "a)" fails.
        if (m_groups.size() == 1) {
            return at(m_index) + "\")\" has no matching \"(\"";
        }
        // "()" fails. A group cannot hold only "$", because "$" inside a group is already an
        // error.
        if (m_groups.back() == 0) {
            return at(m_index) + "the group is empty";
        }
        // Popping before countAtom credits the whole group as one atom of the enclosing level,
        // which lets "(ab)+" take its quantifier.
        m_groups.pop_back();
        countAtom();
        return std::nullopt;
    }

    std::optional<std::string> readQuantifier(char c)
    {
        // Checked before m_canRepeat so that "a*+" reports the stacked quantifier; "*a" reports
        // nothing to repeat.
        if (m_afterQuantifier) {
            return at(m_index) + quoted(c) + " follows another quantifier";
        }
        if (!m_canRepeat) {
            return at(m_index) + quoted(c) + " has nothing to repeat";
        }
        m_canRepeat = false;
        m_afterQuantifier = true;
        return std::nullopt;
    }

    void countAtom()
    {
        ++m_groups.back();
        m_canRepeat = true;
        m_afterQuantifier = false;
    }

    std::string_view m_filter;
    std::size_t m_index = 0;
    // One entry per open group: how many atoms it holds so far.
    std::vector<std::size_t> m_groups{0};
    bool m_canRepeat = false;
    bool m_afterQuantifier = false;
};

} // namespace

// The first failing step wins: "" reports emptiness, and a long filter with a space reports its
// length before the space.
std::optional<std::string> urlFilterError(std::string_view filter)
{
    if (filter.empty()) {
        return "the filter is empty";
    }
    if (auto error = lengthError("filter", filter)) {
        return error;
    }
    if (auto error = characterError(filter)) {
        return error;
    }
    return PatternReader(filter).error();
}

namespace {

class SelectorReader {
public:
    // Holds a view, so the selector must outlive the reader. Its position is never reset, so
    // read() runs once per reader.
    explicit SelectorReader(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<std::string> read()
    {
        // Also covers the empty string, since find_first_not_of then returns npos.
        if (m_text.find_first_not_of(' ') == std::string_view::npos) {
            return std::string("the selector is empty");
        }
        for (std::size_t index = 0; index < m_text.size(); ++index) {
            if (!isVisibleAscii(m_text[index]) && m_text[index] != ' ') {
                return at(index) + "only ASCII letters, digits, punctuation and spaces are allowed";
            }
        }
        skipSpaces();
        while (true) {
            if (auto error = complexSelector()) {
                return error;
            }
            if (atEnd()) {
                return std::nullopt;
            }
            // complexSelector returns without error only at the end or on a comma, so this skips
            // the comma. "a," then fails with "the selector ends too early".
            ++m_index; // the comma that complexSelector stopped at
            skipSpaces();
        }
    }

private:
    bool atEnd() const { return m_index >= m_text.size(); }
    // Yields '\0' past the end so lookahead needs no bounds checks. The character check in read()
    // rules out a real '\0' in the text.
    char current() const { return atEnd() ? '\0' : m_text[m_index]; }

    // Reports whether any space was consumed; the descendant combinator exists only through that
    // result.
    bool skipSpaces()
    {
        const std::size_t start = m_index;
        while (current() == ' ') {
            ++m_index;
        }
        return m_index > start;
    }

    std::optional<std::string> unexpected() const
    {
        if (atEnd()) {
            return std::string("the selector ends too early");
        }
        return at(m_index) + "unexpected " + quoted(current());
    }

    // Compound selectors joined by combinators, up to a comma or the end.
    std::optional<std::string> complexSelector()
    {
        while (true) {
            if (auto error = compoundSelector()) {
                return error;
            }
            // "a b" continues through the spaces, and "a , b" and trailing spaces are accepted.
            // "a!b" has neither a combinator nor a space and fails as unexpected.
            const bool spaced = skipSpaces();
            if (atEnd() || current() == ',') {
                return std::nullopt;
            }
            if (current() == '>' || current() == '+' || current() == '~') {
                // A combinator must be followed by a compound selector: "a >" fails when the next
                // compoundSelector finds the end.
                ++m_index;
                skipSpaces();
            } else if (!spaced) {
                return unexpected();
            }
        }
    }

    std::optional<std::string> compoundSelector()
    {
        // Takes an optional type name or "*", then any run of #id, .class and [attribute] parts.
        // At least one part must be present.
        bool any = false;
        if (current() == '*') {
            ++m_index;
            any = true;
        } else if (readIdentifier()) {
            any = true;
        }
        while (true) {
            const char c = current();
            if (c == '#' || c == '.') {
                ++m_index;
                if (!readIdentifier()) {
                    return at(m_index) + "a name must follow " + quoted(c);
                }
            } else if (c == '[') {
                if (auto error = attributeSelector()) {
                    return error;
                }
            } else if (c == ':') {
                return at(m_index) + "pseudo-classes and pseudo-elements are not supported";
            } else {
                break;
            }
            any = true;
        }
        return any ? std::nullopt : unexpected();
    }

    // [name] or [name op "value"].
    std::optional<std::string> attributeSelector()
    {
        // Keeps the column of "[" for the not-closed message. The operators ~ ^ $ * may precede
        // "=", but "|=" fails because "|" is not among them.
        const std::size_t start = m_index++;
        skipSpaces();
        if (!readIdentifier()) {
            return at(m_index) + "an attribute name must follow \"[\"";
        }
        skipSpaces();
        if (current() != ']') {
            if (current() == '~' || current() == '^' || current() == '$' || current() == '*') {
                ++m_index;
            }
            if (current() != '=') {
                return unexpected();
            }
            ++m_index;
            skipSpaces();
            if (current() != '"') {
                return at(m_index) + "attribute values must be in double quotes";
            }
            // Jumps straight to the closing quote, so "]" or spaces inside the value are accepted:
            // [href^="a]b"] passes.
            const std::size_t close = m_text.find('"', m_index + 1);
            if (close == std::string_view::npos) {
                return at(m_index) + "the attribute value is not closed";
            }
            const auto value = m_text.substr(m_index + 1, close - m_index - 1);
            if (value.find('\\') != std::string_view::npos) {
                return at(m_index) + "escapes are not supported in attribute values";
            }
            m_index = close + 1;
            skipSpaces();
            if (current() != ']') {
                // Reaching the end reports the column of "["; any other character is reported
                // where it stands.
                return atEnd() ? at(start) + "the attribute selector is not closed" : unexpected();
            }
        }
        ++m_index;
        return std::nullopt;
    }

    // A CSS identifier without escapes: -?[A-Za-z_][A-Za-z0-9_-]*.
    bool readIdentifier()
    {
        const auto isStart = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        };
        const auto isPart = [&](char c) {
            return isStart(c) || (c >= '0' && c <= '9') || c == '-';
        };
        std::size_t index = m_index;
        if (index < m_text.size() && m_text[index] == '-') {
            ++index;
        }
        if (index >= m_text.size() || !isStart(m_text[index])) {
            return false;
        }
        while (index < m_text.size() && isPart(m_text[index])) {
            ++index;
        }
        m_index = index;
        return true;
    }

    std::string_view m_text;
    std::size_t m_index = 0;
};

} // namespace

// Needs no emptiness check of its own, because read() reports empty and all-space text.
std::optional<std::string> selectorError(std::string_view selector)
{
    if (auto error = lengthError("selector", selector)) {
        return error;
    }
    return SelectorReader(selector).read();
}

// Strips one leading "*" and then checks the host. The whole host is 1 to 253 characters. Each
// dot-separated label is 1 to 63 characters of a-z, 0-9 and "-", not starting or ending with "-".
// Upper case, a bare "*" and a trailing dot ("example.com.") all fail.
std::optional<std::string> websiteError(std::string_view entry)
{
    const auto host = entry.starts_with('*') ? entry.substr(1) : entry;
    const auto invalid = [&] {
        return "\"" + std::string(entry) + "\" is not a lower-case ASCII host name";
    };
    if (host.empty() || host.size() > 253) {
        return invalid();
    }
    std::size_t labels = 0;
    std::size_t start = 0;
    // The loop runs while start <= size, so a trailing dot still yields one last empty label,
    // which fails.
    while (start <= host.size()) {
        // With no dot left, find returns npos and min clamps it to the end. The last label then
        // runs to the end, and start becomes size + 1, which stops the loop.
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const auto label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return invalid();
        }
        for (const char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
                return invalid();
            }
        }
        ++labels;
        start = dot + 1;
    }
    // A single label such as "localhost" is valid as a host, but this check rejects it.
    if (labels < 2) {
        return "\"" + std::string(entry) + "\" needs at least two labels, like example.com";
    }
    return std::nullopt;
}

// Expects an entry that passed websiteError, where "." is the only character needing an escape.
// For example, "*example.com" gives "^https?://([^/]+\.)?example\.com[:/]".
std::string websiteFilter(std::string_view entry)
{
    const bool withSubdomains = entry.starts_with('*');
    std::string filter = withSubdomains ? "^https?://([^/]+\\.)?" : "^https?://";
    for (const char c : withSubdomains ? entry.substr(1) : entry) {
        if (c == '.') {
            filter += '\\';
        }
        filter += c;
    }
    return filter + "[:/]";
}

} // namespace qm
