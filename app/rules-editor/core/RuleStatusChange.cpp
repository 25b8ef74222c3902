/*
 * Picks the rules an enable or disable command changes, and their new state, at construction.
 * apply and undo then set that state or its opposite on the shared rules, and operation maps it to
 * adding or removing compiled rules.
 */
#include "app/rules-editor/core/RuleStatusChange.h"

namespace qm {

RuleStatusChange::RuleStatusChange(ListCommand command, const std::vector<CustomRulePtr>& selected,
                                   const CustomRulePtr& clicked)
{
    // With one selected row the command is not read: the clicked rule flips.
    if (selected.size() == 1) {
        if (clicked) {
            m_enables = clicked->active() != 1;
            m_rules.push_back(clicked);
        }
        return;
    }
    m_enables = command == ListCommand::enable;
    for (const auto& rule : selected) {
        // E.g. enabling three rules of which one is active changes only the two inactive ones.
        if ((rule->active() == 1) != m_enables) {
            m_rules.push_back(rule);
        }
    }
}

ReloadOperation RuleStatusChange::operation() const
{
    return m_enables ? ReloadOperation::add : ReloadOperation::remove;
}

void RuleStatusChange::apply() const
{
    setState(m_enables);
}

void RuleStatusChange::undo() const
{
    setState(!m_enables);
}

void RuleStatusChange::setState(bool active) const
{
    for (const auto& rule : m_rules) {
        rule->setActive(active ? 1 : 0);
    }
}

} // namespace qm
