#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qmtest {

// A screen reader in the test's process. It walks the accessible trees of the
// windows it watches, reading every node (name, description, value, help,
// role, state, frame) and, of lists and tables, every row, and keeps each
// other node's children as it last saw them. It forgets a node's children
// only when told: the node's children reordered, an object created or
// destroyed under it, a table's model changed. Each walk reports the nodes
// whose children changed untold: there a reader would ask for a child by an
// index that no longer holds one. It takes the events in place of Qt's bridge
// to the screen readers, which must be active for Qt to send any, or hands
// each on to it, for a reader on the bus to hear. One walker at a time; main
// thread only.
class AccessibilityWalker {
public:
    enum class Bridge { bypassed, told };

    // Waits (processing events) until the bridge is active, at most a while.
    explicit AccessibilityWalker(Bridge bridge = Bridge::bypassed);
    ~AccessibilityWalker();
    AccessibilityWalker(const AccessibilityWalker&) = delete;
    AccessibilityWalker& operator=(const AccessibilityWalker&) = delete;

    // Whether Qt's bridge to the screen readers is active: without, the
    // walker is told nothing.
    bool active() const;
    void watch(QWidget* window);
    // Walks every watched window now; the untold changes since the last walk,
    // each as the path of the node and its children before and after.
    std::vector<std::string> walk();
    // How many nodes the last walk read.
    std::size_t nodesRead() const { return m_nodesRead; }
    // The names of the nodes announced as alerts, in order.
    const std::vector<std::string>& alerts() const { return m_alerts; }
    // The new names the object's node was told to have, in order.
    std::vector<std::string> namesTold(const QObject* object) const;
    // The items of the object's node told chosen (a tab bar's tab, a list's
    // row), in order: each item's name and whether it read selected then,
    // which is what the bridge tells a reader of the change.
    std::vector<std::pair<std::string, bool>> selectionsTold(const QObject* object) const;
    // How often the object's node was told its checked state changed.
    std::size_t checkedChangesTold(const QObject* object) const;
    // The object last told to have the focus (a list for its row); none
    // before.
    const QObject* focusTold() const { return m_focusTold; }
    // The item of it told with that focus (a list's row, a menu's item); -1
    // for the object itself.
    int focusChildTold() const { return m_focusChildTold; }
    // The descriptions the object's node, or its items, were told to have
    // now, in order: the item (-1 for the node itself) and the description.
    std::vector<std::pair<int, std::string>> descriptionsTold(const QObject* object) const;

private:
    struct Node {
        std::vector<QAccessible::Id> children;
        bool told = false;
    };

    static void handleUpdate(QAccessibleEvent* event);
    void told(QAccessibleEvent& event);
    void tell(QAccessible::Id id);
    void visit(QAccessibleInterface& node, const std::string& path, int depth,
               std::vector<std::string>& untold, std::map<QAccessible::Id, Node>& seen);

    const Bridge m_bridge;
    std::vector<QPointer<QWidget>> m_windows;
    std::map<QAccessible::Id, Node> m_nodes;
    // The object of each node seen, and the node whose child it was.
    std::map<const QObject*, QAccessible::Id> m_idOfObject;
    std::map<QAccessible::Id, QAccessible::Id> m_parentOf;
    std::size_t m_nodesRead = 0;
    std::vector<std::string> m_alerts;
    std::vector<std::pair<const QObject*, std::string>> m_namesTold;
    std::vector<std::pair<const QObject*, std::pair<std::string, bool>>> m_selectionsTold;
    QPointer<const QObject> m_focusTold;
    int m_focusChildTold = -1;
    std::vector<std::pair<const QObject*, std::pair<int, std::string>>> m_descriptionsTold;
    std::map<const QObject*, std::size_t> m_checkedChangesTold;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
};

} // namespace qmtest
