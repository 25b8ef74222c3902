#pragma once

#include <QAccessibleWidget>
#include <QMap>

class QTabBar;

namespace qm {

// A tab bar as Qt tells it to screen readers (a page tab list named after its
// current tab, a page tab per tab, then its own child widgets), but with each
// tab selectable and the current one selected, which Qt leaves untold: a
// reader would hear the chosen tab as unselected. Main thread only.
class TabBarAccessible final : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar* tabBar);
    ~TabBarAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text type) const override;

private:
    QTabBar* tabBar() const;

    // The tabs' interfaces, registered with Qt as they are first asked for.
    mutable QMap<int, QAccessible::Id> m_tabs;
};

} // namespace qm
