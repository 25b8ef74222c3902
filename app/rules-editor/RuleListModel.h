#pragma once

#include "model/CustomRule.h"

#include <QAbstractListModel>
#include <QList>
#include <vector>

namespace qm {

// The rows of the custom-rule list: row i shows rule i. The rules are shared
// with the list's commands, which change them in place. Main thread only.
class RuleListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // The rule's BlockerAction as an integer.
        ActionRole = Qt::UserRole + 1,
        // Whether the rule is enabled.
        ActiveRole,
    };

    explicit RuleListModel(QObject* parent = nullptr);
    ~RuleListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The displayed name (DisplayRole), the action, the state, and the
    // accessible text of the kind and the state ("Block Content, Enabled").
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const std::vector<CustomRulePtr>& rules() const { return m_rules; }
    bool isEmpty() const { return m_rules.empty(); }
    // The rule of the row; null outside the rows.
    CustomRulePtr rule(int row) const;
    // Takes the rows, in one reset of the model.
    void setRules(std::vector<CustomRulePtr> rules);
    // Puts the rule on top as a new row.
    void insertRuleAtTop(CustomRulePtr rule);
    // Puts the rules on top as rows 0 to n-1, in one insertion.
    void insertRulesAtTop(const std::vector<CustomRulePtr>& rules);
    // Takes the rows out (ascending, each within the rows); the rules that
    // were on them, in row order.
    std::vector<CustomRulePtr> removeRows(const QList<int>& rows);
    using QAbstractListModel::removeRows;
    // The views draw the rows again: their rules were changed in place.
    void refreshRows(int first, int last);
    // Puts the rule in the place of the row with its identifier; the row, or
    // -1 when no row has it.
    int replaceRule(CustomRulePtr rule);

private:
    std::vector<CustomRulePtr> m_rules;
};

} // namespace qm
