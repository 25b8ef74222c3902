#pragma once

#include "model/CustomRule.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SWDataDatabase;
class SWSearchDatabase;

// The profile's rules whose search rows hold every word of the text, newest
// first, read in one turn of each store. Rows of other profiles never come
// back, whatever the text; a text without a letter or a digit finds nothing.
// Any thread.
std::vector<CustomRulePtr> searchCustomRules(SWSearchDatabase& searchDatabase,
                                             SWDataDatabase& database,
                                             std::string_view blockerProfileID,
                                             std::string_view text);

} // namespace qm
