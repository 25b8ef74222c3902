/*
 * Gives a tab bar's accessibility interface one child per tab, placed before the bar's own widget
 * children. TabBarAccessible::child creates a TabAccessible for a tab only when it is first asked
 * for, registers it with QAccessible, and caches its id by tab index in m_tabs; the destructor
 * deletes the registered ids. A TabAccessible holds a guarded pointer to the bar and its index,
 * takes its state from the bar's, adds selectable and selected, and supports a press action that
 * makes its tab current.
 */
#include "app/controls/TabBarAccessible.h"

#include <QAccessibleActionInterface>
#include <QPointer>
#include <QTabBar>

namespace qm {
namespace {

// A tab's name: its accessible name, else its text without the mnemonic's
// '&' ("&&" stands for one '&').
QString tabName(const QTabBar& bar, int index)
{
    // An accessible name set on the tab comes first.
    if (QString name = bar.accessibleTabName(index); !name.isEmpty()) {
        return name;
    }
    const QString text = bar.tabText(index);
    QString name;
    // A single '&' is dropped, and "&&" keeps its second '&'. For example, "Save && &Close"
    // becomes "Save & Close". A trailing '&' is dropped.
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != u'&') {
            name += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == u'&') {
            name += text[++at];
        }
    }
    return name;
}

// One tab of the bar; it has no object of its own.
class TabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccessible(QTabBar* bar, int index)
        : m_bar(bar)
        , m_index(index)
    {
    }

    // The QPointer becomes null once the bar is destroyed, and an index is invalid once tabs have
    // been removed below it. No negative index is ever created, since child() returns early for
    // one.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        if (!isValid()) {
            QAccessible::State invalid;
            invalid.invalid = true;
            return invalid;
        }
        // The bar's own state, the current tab focused as Qt has it.
        QAccessible::State state = parent()->state();
        const bool current = m_index == m_bar->currentIndex();
        state.focused = current;
        state.selectable = true;
        state.selected = current;
        return state;
    }

    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect tab = m_bar->tabRect(m_index);
        // Screen readers expect global coordinates, so the tab's rectangle is mapped from the bar.
        return {m_bar->mapToGlobal(tab.topLeft()), tab.size()};
    }

    QString text(QAccessible::Text type) const override
    {
        if (!isValid()) {
            return {};
        }
        switch (type) {
        case QAccessible::Name:
            return tabName(*m_bar, m_index);
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        case QAccessible::Help:
            return m_bar->tabWhatsThis(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is the only extra interface offered; any other type gets null.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (isValid() && name == pressAction()) {
            // Pressing the tab makes it current, just as a click does.
            m_bar->setCurrentIndex(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

} // namespace

TabBarAccessible::TabBarAccessible(QTabBar* tabBar)
    : QAccessibleWidget(tabBar, QAccessible::PageTabList)
{
}

TabBarAccessible::~TabBarAccessible()
{
    // Registered interfaces stay with QAccessible until they are deleted, so each cached id is
    // deleted here.
    for (const QAccessible::Id id : std::as_const(m_tabs)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QTabBar* TabBarAccessible::tabBar() const
{
    return static_cast<QTabBar*>(widget());
}

int TabBarAccessible::childCount() const
{
    // The tabs come first, then the bar's own widget children.
    return tabBar()->count() + QAccessibleWidget::childCount();
}

QAccessibleInterface* TabBarAccessible::child(int index) const
{
    const int tabs = tabBar()->count();
    if (index < 0) {
        return nullptr;
    }
    if (index >= tabs) {
        // With 3 tabs, index 4 asks the base class for widget child 1.
        return QAccessibleWidget::child(index - tabs);
    }
    // An index not in the map gives the default id 0 from value(), and falls through to creating
    // an interface.
    if (const QAccessible::Id id = m_tabs.value(index)) {
        return QAccessible::accessibleInterface(id);
    }
    auto* tab = new TabAccessible(tabBar(), index);
    // The cache is keyed by position. After tabs are removed, the entries past the new count stay
    // in the cache but report as invalid.
    m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
}

int TabBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child) {
        return -1;
    }
    for (auto tab = m_tabs.cbegin(); tab != m_tabs.cend(); ++tab) {
        if (QAccessible::accessibleInterface(tab.value()) == child) {
            // A cached interface whose index is now past the tab count reports -1.
            return tab.key() < tabBar()->count() ? tab.key() : -1;
        }
    }
    const int widget = QAccessibleWidget::indexOfChild(child);
    // Widget children's indices are shifted past the tabs, which mirrors child().
    return widget < 0 ? -1 : tabBar()->count() + widget;
}

QAccessibleInterface* TabBarAccessible::focusChild() const
{
    const int current = tabBar()->currentIndex();
    // With no tabs, the current index is -1 and there is no focus child.
    return current < 0 ? nullptr : child(current);
}

QString TabBarAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name) {
        const int current = tabBar()->currentIndex();
        // The bar's name is its current tab's name, or empty when it has no tabs.
        return current < 0 ? QString() : tabName(*tabBar(), current);
    }
    return QAccessibleWidget::text(type);
}

} // namespace qm
