/*
 * Plays a screen reader inside the test process. A static Qt update handler passes each
 * accessibility event through a global pointer to the one live walker, which marks nodes told of
 * child changes and logs alerts, names, selections, focus, descriptions and checked changes.
 * walk() rebuilds the node map from the watched windows, comparing each node's child ids with the
 * previous walk's unless the node was told in between. Events therefore matter only for the next
 * walk's comparison, and they find only nodes and objects that the last walk met.
 */
#include "support/qt/AccessibilityWalker.h"

#include "support/qt/QtTestSupport.h"

#include <QAccessibleValueInterface>
#include <algorithm>

namespace qmtest {
namespace {

// The walker receiving events: set once the bridge is active and cleared in the destructor, so
// events outside that span are dropped.
AccessibilityWalker* g_walker = nullptr;

// Deeper than any window of ours; a cycle stops here.
constexpr int kMaxDepth = 64;
// A reader reads the rows in view; a test's lists are shorter.
constexpr int kMaxRowsRead = 1000;

std::string describe(QAccessibleInterface& node)
{
    // Role number first, then class and object name when there is an object, then the accessible
    // name in quotes, e.g. <role>:QPushButton#save"Save".
    std::string text = std::to_string(static_cast<int>(node.role()));
    if (const QObject* object = node.object()) {
        text += std::string(":") + object->metaObject()->className();
        if (!object->objectName().isEmpty()) {
            text += "#" + object->objectName().toStdString();
        }
    }
    const QString name = node.text(QAccessible::Name);
    if (!name.isEmpty()) {
        text += "\"" + name.toStdString() + "\"";
    }
    return text;
}

// Everything a reader asks of a node it reaches.
void read(QAccessibleInterface& node)
{
    for (const auto text :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help}) {
        // The results are discarded: only the asking matters, as each request makes the interface
        // compute what a reader would get.
        static_cast<void>(node.text(text));
    }
    static_cast<void>(node.role());
    static_cast<void>(node.state());
    static_cast<void>(node.rect());
    static_cast<void>(node.parent());
    if (QAccessibleValueInterface* value = node.valueInterface()) {
        static_cast<void>(value->currentValue());
    }
}

} // namespace

AccessibilityWalker::AccessibilityWalker(Bridge bridge)
    : m_bridge(bridge)
{
    // The bridge becomes active once it has reached the screen readers' bus.
    waitUntil([] { return QAccessible::isActive(); });
    g_walker = this;
    // Installed after g_walker is set so the first event already finds the walker; the previous
    // handler is kept for forwarding and for restoring.
    m_previousHandler = QAccessible::installUpdateHandler(&AccessibilityWalker::handleUpdate);
}

bool AccessibilityWalker::active() const
{
    return QAccessible::isActive();
}

AccessibilityWalker::~AccessibilityWalker()
{
    // Restores the previous handler before g_walker is cleared; handleUpdate also returns early on
    // a null g_walker.
    QAccessible::installUpdateHandler(m_previousHandler);
    g_walker = nullptr;
}

void AccessibilityWalker::watch(QWidget* window)
{
    m_windows.emplace_back(window);
}

void AccessibilityWalker::handleUpdate(QAccessibleEvent* event)
{
    if (!g_walker) {
        return;
    }
    g_walker->told(*event);
    // A table's model change has been applied to its interface already, and
    // the bridge tells nothing of it.
    if (g_walker->m_bridge == Bridge::told && event->type() != QAccessible::TableModelChanged) {
        QAccessible::installUpdateHandler(g_walker->m_previousHandler);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&AccessibilityWalker::handleUpdate);
    }
}

void AccessibilityWalker::told(QAccessibleEvent& event)
{
    const QObject* object = event.object();
    // Events with no object, or for objects the last walk did not meet, find nothing here and mark
    // no node.
    const auto seen = object ? m_idOfObject.find(object) : m_idOfObject.end();
    switch (event.type()) {
    case QAccessible::ObjectReorder:
    case QAccessible::TableModelChanged:
        // A reorder or model change marks the node itself, since its own children changed.
        if (seen != m_idOfObject.end()) {
            tell(seen->second);
        }
        break;
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
        if (seen != m_idOfObject.end()) {
            // A known object created or destroyed marks the node it was a child of in the last
            // walk.
            if (const auto parent = m_parentOf.find(seen->second); parent != m_parentOf.end()) {
                tell(parent->second);
            }
        } else if (event.type() == QAccessible::ObjectCreated && object) {
            // Not seen yet: its parent, as the reader would ask.
            if (QAccessibleInterface* created = event.accessibleInterface()) {
                if (QAccessibleInterface* parent = created->parent()) {
                    // tell() finds the parent only if the last walk stored it.
                    tell(QAccessible::uniqueId(parent));
                }
            }
        }
        break;
    case QAccessible::Alert:
        if (QAccessibleInterface* alert = event.accessibleInterface()) {
            m_alerts.push_back(alert->text(QAccessible::Name).toStdString());
        }
        break;
    case QAccessible::Focus:
        // m_focusTold is a QPointer, so it reads null once the focused object is destroyed.
        m_focusTold = object;
        m_focusChildTold = event.child();
        break;
    case QAccessible::DescriptionChanged:
        if (QAccessibleInterface* described = event.accessibleInterface()) {
            m_descriptionsTold.emplace_back(
                object,
                std::pair(event.child(), described->text(QAccessible::Description).toStdString()));
        }
        break;
    case QAccessible::StateChanged:
        // Only state changes that include the checked flag are counted.
        if (static_cast<QAccessibleStateChangeEvent&>(event).changedStates().checked) {
            ++m_checkedChangesTold[object];
        }
        break;
    case QAccessible::Selection:
        if (QAccessibleInterface* chosen = event.accessibleInterface()) {
            m_selectionsTold.emplace_back(object,
                                          std::pair(chosen->text(QAccessible::Name).toStdString(),
                                                    static_cast<bool>(chosen->state().selected)));
        }
        break;
    case QAccessible::NameChanged:
        if (QAccessibleInterface* renamed = event.accessibleInterface()) {
            m_namesTold.emplace_back(object, renamed->text(QAccessible::Name).toStdString());
        }
        break;
    default:
        break;
    }
}

void AccessibilityWalker::tell(QAccessible::Id id)
{
    if (const auto node = m_nodes.find(id); node != m_nodes.end()) {
        node->second.told = true;
    }
}

std::vector<std::string> AccessibilityWalker::walk()
{
    std::vector<std::string> untold;
    std::map<QAccessible::Id, Node> seen;
    // Object and parent maps are rebuilt by each walk, so later events are matched against the
    // tree this walk saw.
    m_idOfObject.clear();
    m_parentOf.clear();
    m_nodesRead = 0;
    for (const auto& window : m_windows) {
        if (QAccessibleInterface* node =
                window ? QAccessible::queryAccessibleInterface(window) : nullptr) {
            // Destroyed windows read as null through their QPointer and are skipped; each root's
            // path starts with its own description.
            visit(*node, describe(*node), 0, untold, seen);
        }
    }
    // Replacing m_nodes drops every told flag and every node this walk did not reach.
    m_nodes = std::move(seen);
    return untold;
}

void AccessibilityWalker::visit(QAccessibleInterface& node, const std::string& path, int depth,
                                std::vector<std::string>& untold,
                                std::map<QAccessible::Id, Node>& seen)
{
    if (!node.isValid()) {
        return;
    }
    const QAccessible::Id id = QAccessible::uniqueId(&node);
    // A node reached a second time, or deeper than kMaxDepth, is skipped, so only its first path
    // is reported.
    if (seen.contains(id) || depth > kMaxDepth) {
        return;
    }
    ++m_nodesRead;
    read(node);
    if (const QObject* object = node.object()) {
        m_idOfObject[object] = id;
    }
    const int count = node.childCount();
    // A table is stored with no children and not told, so its rows never yield an untold report;
    // at most kMaxRowsRead rows are read.
    if (node.tableInterface()) {
        // A list's rows are never kept (the list manages them): they are read.
        seen[id] = Node{};
        for (int index = 0; index < std::min(count, kMaxRowsRead); ++index) {
            if (QAccessibleInterface* row = node.child(index)) {
                ++m_nodesRead;
                read(*row);
            }
        }
        return;
    }
    std::vector<QAccessibleInterface*> children;
    std::vector<QAccessible::Id> childIDs;
    for (int index = 0; index < count; ++index) {
        if (QAccessibleInterface* child = node.child(index)) {
            children.push_back(child);
            childIDs.push_back(QAccessible::uniqueId(child));
        }
    }
    // Reported only when the last walk stored the node, it was not told since, and its child ids
    // differ in content or order; e.g. 3 children becoming 2 gives "path: 3 children became 2
    // untold".
    if (const auto before = m_nodes.find(id);
        before != m_nodes.end() && !before->second.told && before->second.children != childIDs) {
        untold.push_back(path + ": " + std::to_string(before->second.children.size()) +
                         " children became " + std::to_string(childIDs.size()) + " untold");
    }
    // Stored before descending, so a child path leading back here stops at the seen check.
    seen[id] = Node{childIDs, false};
    for (std::size_t index = 0; index < children.size(); ++index) {
        m_parentOf[childIDs[index]] = id;
        visit(*children[index], path + " > " + describe(*children[index]), depth + 1, untold, seen);
    }
}

std::size_t AccessibilityWalker::checkedChangesTold(const QObject* object) const
{
    const auto told = m_checkedChangesTold.find(object);
    // An object never told a checked change counts 0.
    return told == m_checkedChangesTold.end() ? 0 : told->second;
}

std::vector<std::string> AccessibilityWalker::namesTold(const QObject* object) const
{
    std::vector<std::string> names;
    // The told lists are kept in event order and scanned whole, so each query returns its object's
    // entries in the order they arrived.
    for (const auto& [renamed, name] : m_namesTold) {
        if (renamed == object) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::pair<int, std::string>>
AccessibilityWalker::descriptionsTold(const QObject* object) const
{
    std::vector<std::pair<int, std::string>> descriptions;
    for (const auto& [described, description] : m_descriptionsTold) {
        if (described == object) {
            descriptions.push_back(description);
        }
    }
    return descriptions;
}

std::vector<std::pair<std::string, bool>>
AccessibilityWalker::selectionsTold(const QObject* object) const
{
    std::vector<std::pair<std::string, bool>> selections;
    for (const auto& [chooser, selection] : m_selectionsTold) {
        if (chooser == object) {
            selections.push_back(selection);
        }
    }
    return selections;
}

} // namespace qmtest
