#pragma once

#include "model/BlockerTypes.h"

#include <string>

namespace qm {

// Website lists (`domains`) hold comma-separated entries without blanks; an
// absent or empty text is no list.

// The entries of `other` that `own` lacks (exact text; an entry that `other`
// repeats is taken each time), followed by all entries of `own`, joined by ",".
std::string mergeWebsiteLists(const OptString& own, const OptString& other);

} // namespace qm
