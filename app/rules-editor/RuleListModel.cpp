#include "app/rules-editor/RuleListModel.h"

#include "app/rules-editor/RuleKind.h"
#include "app/shell/ApplicationLanguage.h"

#include <algorithm>

namespace qm {

RuleListModel::RuleListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

RuleListModel::~RuleListModel() = default;

int RuleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rules.size());
}

QVariant RuleListModel::data(const QModelIndex& index, int role) const
{
    const CustomRulePtr shown = rule(index.row());
    if (!index.isValid() || !shown) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return displayedRuleName(shown->ruleName());
    case ActionRole:
        return QVariant::fromValue(static_cast<qint64>(rawValue(shown->action())));
    case ActiveRole:
        return shown->active() == 1;
    case Qt::AccessibleDescriptionRole:
        return shown->active() == 1 ? localized("Enabled") : localized("Disabled");
    default:
        return {};
    }
}

CustomRulePtr RuleListModel::rule(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rules.size())) {
        return nullptr;
    }
    return m_rules[static_cast<std::size_t>(row)];
}

void RuleListModel::setRules(std::vector<CustomRulePtr> rules)
{
    beginResetModel();
    m_rules = std::move(rules);
    endResetModel();
}

void RuleListModel::insertRuleAtTop(CustomRulePtr rule)
{
    beginInsertRows({}, 0, 0);
    m_rules.insert(m_rules.begin(), std::move(rule));
    endInsertRows();
}

int RuleListModel::replaceRule(CustomRulePtr rule)
{
    const auto found = std::ranges::find_if(
        m_rules, [&](const CustomRulePtr& row) { return row->ruleID() == rule->ruleID(); });
    if (found == m_rules.end()) {
        return -1;
    }
    *found = std::move(rule);
    const int row = static_cast<int>(found - m_rules.begin());
    emit dataChanged(index(row, 0), index(row, 0));
    return row;
}

} // namespace qm
