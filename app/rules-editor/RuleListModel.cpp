/*
 * Holds the custom-rule list's rows as shared rule pointers and presents each one's name, action,
 * state and spoken description to Qt views. Rows change by full reset, insertion at the top,
 * removal in runs, or replacement of one rule in place, each with the matching Qt notifications so
 * views keep their selection and scroll where they can.
 */
#include "app/rules-editor/RuleListModel.h"

#include "app/rules-editor/RuleKind.h"
#include "app/rules-editor/core/DetailPresentation.h"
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
    // rule() returns null for an out-of-range row, so reading it before the validity check is
    // harmless.
    const CustomRulePtr shown = rule(index.row());
    if (!index.isValid() || !shown) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(shownName(shown->ruleName()));
    case ActionRole:
        return QVariant::fromValue(static_cast<qint64>(rawValue(shown->action())));
    case ActiveRole:
        // Only an active value of exactly 1 counts as enabled.
        return shown->active() == 1;
    case Qt::AccessibleDescriptionRole: {
        // The kind the row shows under the name, then the state.
        const QString state = shown->active() == 1 ? localized("Enabled") : localized("Disabled");
        const auto kind = ruleKindTitle(shown->action());
        // Example: "Block Content, Enabled"; an action without a kind gives the state alone.
        return kind ? *kind + QStringLiteral(", ") + state : state;
    }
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
    // A reset makes views drop their persistent indexes, selection included.
    beginResetModel();
    m_rules = std::move(rules);
    endResetModel();
}

void RuleListModel::insertRuleAtTop(CustomRulePtr rule)
{
    beginInsertRows({}, 0, 0);
    // Existing rows each move down by one.
    m_rules.insert(m_rules.begin(), std::move(rule));
    endInsertRows();
}

void RuleListModel::insertRulesAtTop(const std::vector<CustomRulePtr>& rules)
{
    if (rules.empty()) {
        return;
    }
    beginInsertRows({}, 0, static_cast<int>(rules.size()) - 1);
    // The given order is kept: rules[0] becomes row 0.
    m_rules.insert(m_rules.begin(), rules.begin(), rules.end());
    endInsertRows();
}

std::vector<CustomRulePtr> RuleListModel::removeRows(const QList<int>& rows)
{
    // Runs of adjacent rows, each removed as one, from the last run up so
    // that earlier rows keep their numbers.
    std::vector<CustomRulePtr> removed;
    QList<std::pair<int, int>> runs;
    // Out-of-range rows are skipped; a run grows only when a row directly follows the previous
    // one, so the removal is exact when the rows ascend. Example: 2, 3, 4, 7 give runs (2, 4) and
    // (7, 7).
    for (const int row : rows) {
        if (row < 0 || row >= rowCount()) {
            continue;
        }
        removed.push_back(m_rules[static_cast<std::size_t>(row)]);
        if (!runs.isEmpty() && runs.last().second == row - 1) {
            runs.last().second = row;
        } else {
            runs.append({row, row});
        }
    }
    // A scattered selection resets the model once instead.
    constexpr qsizetype kMaxRuns = 64;
    if (runs.size() > kMaxRuns) {
        beginResetModel();
        std::vector<CustomRulePtr> kept;
        kept.reserve(m_rules.size() - removed.size());
        auto run = runs.cbegin();
        for (int row = 0; row < rowCount(); ++row) {
            // Both the runs and the rows ascend, so one forward pass decides which rows fall
            // inside a run.
            while (run != runs.cend() && run->second < row) {
                ++run;
            }
            if (run == runs.cend() || row < run->first) {
                kept.push_back(std::move(m_rules[static_cast<std::size_t>(row)]));
            }
        }
        m_rules = std::move(kept);
        endResetModel();
        return removed;
    }
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        m_rules.erase(m_rules.begin() + run->first, m_rules.begin() + run->second + 1);
        endRemoveRows();
    }
    return removed;
}

void RuleListModel::refreshRows(int first, int last)
{
    if (first <= last) {
        // Nothing is emitted for an empty range.
        emit dataChanged(index(first, 0), index(last, 0));
    }
}

int RuleListModel::replaceRule(CustomRulePtr rule)
{
    // Matches on the rule identifier and takes the first match; the given rule and every row are
    // dereferenced, so none may be null.
    const auto found = std::ranges::find_if(
        m_rules, [&](const CustomRulePtr& row) { return row->ruleID() == rule->ruleID(); });
    if (found == m_rules.end()) {
        // -1 when no row holds the rule; the list is left unchanged.
        return -1;
    }
    *found = std::move(rule);
    const int row = static_cast<int>(found - m_rules.begin());
    emit dataChanged(index(row, 0), index(row, 0));
    return row;
}

} // namespace qm
