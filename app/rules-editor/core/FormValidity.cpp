/*
 * Decides from a snapshot of the rule form whether its Create/Save button can be pressed. It reads
 * only emptiness, counts and chosen options, never field content, and applies one rule per group
 * of actions.
 */
#include "app/rules-editor/core/FormValidity.h"

namespace qm {

bool formIsComplete(const FormState& state)
{
    if (state.nameEmpty) {
        return false;
    }
    const bool typesChecked = state.anyResourceChecked && state.anyLoadChecked;
    const bool allWebsites = state.domainType == BlockerDomainType::allWebsites;
    // No websites agrees only with all websites, and any website only with another domain type;
    // e.g. 2 websites under allWebsites fail, as do 0 websites under specified websites.
    const bool websitesAgree = typesChecked && (state.websites == 0 ? allWebsites : !allWebsites);
    switch (state.action) {
    case BlockerAction::blockContent:
    case BlockerAction::stripCookies:
    case BlockerAction::allowContent:
    case BlockerAction::secureContent:
        return websitesAgree &&
               (state.regularExpression ? !state.filterEmpty
                                        : !state.filterEmpty || state.selectorEmpty);
    case BlockerAction::hideContent:
        return !state.selectorEmpty && websitesAgree &&
               (!state.regularExpression || !state.filterEmpty);
    case BlockerAction::allowWebsites:
    case BlockerAction::blockWebsites:
    case BlockerAction::secureWebsites:
        return state.websites > 0 && typesChecked;
    }
    return false;
}

} // namespace qm
