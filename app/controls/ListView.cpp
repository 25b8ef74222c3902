#include "app/controls/ListView.h"

#include "app/controls/FocusTelling.h"

#include <QAccessible>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace qm {
namespace {

// The most rows of one change told one by one; a reader reads the others
// again as it reaches them.
constexpr int kMaxRowsTold = 100;

bool changes(const QList<int>& roles, std::initializer_list<int> told)
{
    return roles.isEmpty() ||
           std::ranges::any_of(told, [&roles](int role) { return roles.contains(role); });
}

} // namespace

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Past QListView's own, which tells the row whether or not the list has
    // the focus and does nothing else.
    QAbstractItemView::currentChanged(current, previous); // NOLINT(bugprone-parent-virtual-call)
    if (current.isValid() && hasFocus() && QAccessible::isActive()) {
        tellFocusOn(*this, current.row());
    }
}

void ListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (!QAccessible::isActive() || !topLeft.isValid() || !bottomRight.isValid()) {
        return;
    }
    std::vector<QAccessible::Event> told;
    if (changes(roles, {Qt::DisplayRole, Qt::AccessibleTextRole})) {
        told.push_back(QAccessible::NameChanged);
    }
    if (changes(roles, {Qt::AccessibleDescriptionRole})) {
        told.push_back(QAccessible::DescriptionChanged);
    }
    const auto tellRow = [this, &told](int row) {
        for (const auto type : told) {
            QAccessibleEvent event(this, type);
            event.setChild(row);
            QAccessible::updateAccessibility(&event);
        }
    };
    if (bottomRight.row() - topLeft.row() < kMaxRowsTold) {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            tellRow(row);
        }
    } else if (const int current = currentIndex().row();
               current >= topLeft.row() && current <= bottomRight.row()) {
        tellRow(current);
    }
}

void ListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // After the list's own focus event, which Qt sends once this returns.
    tellFocusAtNextTurn();
}

} // namespace qm
