#pragma once

#include "model/BlockerTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The list fields of rules (`resources`, `loads`, `domains`) hold
// comma-separated entries without blanks; an absent or empty text is no list.

// The entries in order, empty ones (between two commas) included; none for an
// absent or empty text. The views point into `list`.
std::vector<std::string_view> listEntries(const OptString& list);

// The entries of `other` that `own` lacks (exact text; an entry that `other`
// repeats is taken each time), followed by all entries of `own`, joined by ",".
std::string mergeWebsiteLists(const OptString& own, const OptString& other);

} // namespace qm
