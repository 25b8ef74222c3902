#pragma once

#include "compiler/SWDataElement.h"
#include "model/SWSharedCustomRule.h"

#include <optional>
#include <string_view>

namespace qm {

// The custom rules made from picked page elements: a hide rule for an
// ordinary element, a block rule for media, each limited to the page's host.

// The filter of a rule for every address on its websites.
inline constexpr std::string_view kAnyFilter = ".*";

// "img", "video", "audio", "embed" and "object", exactly as written.
bool isMediaTag(std::string_view tag);

// The address an element shows: its current source, else its source.
std::string_view elementAddress(const SWDataElement& element);

// Hides the selector on the page's host; nothing for an empty selector.
std::optional<SWSharedCustomRule> hideRule(std::string_view location, std::string_view selector);

// Blocks, on the page's host, the addresses that begin with the escaped tail
// after the scheme and any subdomains; `filterDomain` is the address the
// filter was made from.
SWSharedCustomRule blockRule(std::string_view location, std::string_view tail,
                             std::string_view filterAddress);

// The element's rule for the page's host. Media are blocked by their exact
// address, or by their whole host when they sit in a link and neither the
// media nor the link belongs to the page's site; other elements are hidden by
// their selector. Nothing for a page without a host, an empty selector, an
// empty media address, an exact address without "://", or a host rule's
// address without a host.
std::optional<SWSharedCustomRule> elementRule(std::string_view location,
                                              const SWDataElement& element);

} // namespace qm
