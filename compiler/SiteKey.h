#pragma once

#include "model/BlockerTypes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Which site a host belongs to, for telling the page's own addresses from
// foreign ones.

// User-perceived characters (extended grapheme clusters) of UTF-8 text.
std::size_t graphemeClusterCount(std::string_view text);

// The labels in reverse order: "cdn.example.com" gives "com.example.cdn".
std::string reverseLabels(std::string_view host);

// The reversed labels that name the host's site: "com.example" for a
// three-character top-level label; for a two-character one "uk.co.example"
// when there are three labels or more, "uk.example" when there are two.
// Nothing for a single label or a top-level label of another length.
OptString siteKey(std::string_view host);

// Whether the address belongs to the site of the page's host: the same text,
// or an address whose host, reversed, is the page's site key or lies under it.
// Empty addresses and "about:blank" are foreign.
bool isFirstParty(std::string_view location, std::string_view address);

} // namespace qm
