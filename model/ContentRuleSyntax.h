#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The parts of a rule that reach the browser's content-rule-list compiler,
// checked against the subset it accepts: the built-in rules must keep to it,
// and a custom rule that does needs no judgement of the browser. Each check returns nothing
// for valid text and a message naming the first fault otherwise.

// The longest URL filter or selector taken, a hundred times the longest of
// the built-in rules: WebKit's compiler and the panes that lay a rule out
// take minutes and gigabytes over texts of a few megabytes.
inline constexpr std::size_t kMaxRuleFieldLength = 16 * 1024;

// A URL filter of at most kMaxRuleFieldLength characters: printable ASCII without spaces; "^" only
// first and "$" only last; balanced groups without "(?"; the quantifiers *, + and ? each on an atom
// of its own; character classes; backslash only before a syntax character; no "|" and no "{" or
// "}".
std::optional<std::string> urlFilterError(std::string_view filter);

// A CSS selector list of at most kMaxRuleFieldLength characters, of type, universal, #id, .class
// and [attribute] selectors (values double-quoted, operators = ~= ^= $= *=), joined by the
// descendant, >, + and ~ combinators. No pseudo-classes, no escapes, ASCII only.
std::optional<std::string> selectorError(std::string_view selector);

// A website entry: a lower-case ASCII host name of at least two labels,
// optionally preceded by "*" (the website and all its subdomains).
std::optional<std::string> websiteError(std::string_view entry);

// The URL filter that matches every request to a website entry: with "*" the
// host and all its subdomains, without it the host alone.
std::string websiteFilter(std::string_view entry);

} // namespace qm
