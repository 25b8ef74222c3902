#pragma once

#include "app/rules-editor/core/RuleFault.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

// A website entry of a custom rule: the host's IDNA form, lower case, with a
// leading "*" when the rule also applies to its subdomains.

namespace domain_messages {
inline constexpr const char* kInvalid = "The domain name is invalid.";
inline constexpr const char* kExists = "The domain name exists.";
} // namespace domain_messages

// What the website field shows as it is edited, and whether a path (with a
// query or a fragment) was cut from it to leave its host.
struct TypedDomain {
    std::string shown;
    bool pathCut = false;
};

// What the website field shows for edited text, given what it showed before
// the edit: the text cleansed, trimmed and lower-cased, or only the host
// (decoded) when the text is a URL or a host followed by a path. Once a path
// was cut, what is added at the end goes on typing that path and is dropped,
// so that a URL typed key by key leaves its host as a pasted one does.
TypedDomain typedDomain(std::string_view text, const TypedDomain& before = {});

// Whether the entry is one of the listed ones, exactly.
bool checkAddedDomain(const std::vector<std::string>& domains, const std::string& entry);

// The entry the typed host makes, or the English message of its fault: no
// valid host name (",", the `domains` separator, included; a host whose IDNA
// form is not lower-case ASCII), or an entry already among `domains`.
std::variant<std::string, std::string> domainEntry(std::string_view text, bool includeSubdomains,
                                                   const std::vector<std::string>& domains);

// The entries an imported website list adds, in the order they go on top of
// the list: each line cleansed, trimmed and lower-cased, its host when it is
// a URL, else its IDNA form; empty, invalid and already listed ones skipped.
// The lines come in the order received (the last line of the file first), so
// the file's own order ends on top.
std::vector<std::string> importedEntries(const std::vector<std::string>& lines,
                                         bool includeSubdomains,
                                         const std::vector<std::string>& listed);

} // namespace qm
