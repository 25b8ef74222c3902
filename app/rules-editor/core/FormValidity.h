#pragma once

#include "model/BlockerTypes.h"

#include <cstddef>

namespace qm {

// What the rule form's Create/Save button depends on; texts as typed.
struct FormState {
    BlockerAction action = BlockerAction::blockContent;
    bool nameEmpty = false;
    bool filterEmpty = true;
    bool selectorEmpty = true;
    bool regularExpression = false;
    bool anyResourceChecked = true;
    bool anyLoadChecked = true;
    std::size_t websites = 0;
    BlockerDomainType domainType = BlockerDomainType::allWebsites;
};

// Whether the input is complete enough to save: a name, a type of each kind,
// websites that agree with the domain type, and the filter or selector the
// action needs. The content of the fields is checked on saving.
bool formIsComplete(const FormState& state);

} // namespace qm
