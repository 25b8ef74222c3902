#include "app/controls/ControlAccessibility.h"

#include "app/controls/AccessibleStructure.h"
#include "app/controls/CustomSwitch.h"
#include "app/controls/Popover.h"
#include "app/controls/TabBarAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QWindow>

namespace qm {
namespace {

class SwitchAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SwitchAccessible(CustomSwitch* control)
        : QAccessibleWidget(control, QAccessible::CheckBox)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = control()->checked();
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value) {
            return QString::number(checkedNumber());
        }
        return QAccessibleWidget::text(type);
    }

    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }

    void doAction(const QString& name) override
    {
        if (name == toggleAction() || name == pressAction()) {
            control()->accessibilityPerformPress();
        }
    }

    QVariant currentValue() const override { return checkedNumber(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    CustomSwitch* control() const { return static_cast<CustomSwitch*>(widget()); }
    int checkedNumber() const { return control()->checked() ? 1 : 0; }
};

class PressableAccessible final : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* control, AccessiblePressable* pressable)
        : QAccessibleWidget(control, pressable->accessibilityRole())
        , m_pressable(pressable)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto checked = m_pressable->accessibilityChecked()) {
            state.checkable = true;
            state.checked = *checked;
        }
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        const QString text = QAccessibleWidget::text(type);
        if (type == QAccessible::Description && text == this->text(QAccessible::Name)) {
            return {};
        }
        // A link is named by what it reads.
        const auto* label = qobject_cast<const QLabel*>(widget());
        if (type == QAccessible::Name && text.isEmpty() && label) {
            return label->text();
        }
        return text;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            m_pressable->accessibilityPerformPress();
        }
    }

private:
    AccessiblePressable* m_pressable;
};

// An interface whose children are a list it makes again at each question:
// asked by an index the list no longer has (a reader's, from before the list
// changed), it answers none.
template <typename Base> class ListedChildrenAccessible : public Base {
public:
    using Base::Base;

    int childCount() const override { return static_cast<int>(listedChildren().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QObjectList list = listedChildren();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? static_cast<int>(listedChildren().indexOf(child->object())) : -1;
    }

protected:
    virtual QObjectList listedChildren() const = 0;
};

// A plain scroll area: its viewport, the containers of its shown scroll bars
// and its shown corner widget, as Qt gives them, but asked for a child by an
// index it no longer has (a reader's, from before a scroll bar went) it
// answers none where Qt's own reads past the end of its list.
class ScrollAreaAccessible final : public ListedChildrenAccessible<QAccessibleWidget> {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area)
        : ListedChildrenAccessible(area, QAccessible::Client)
    {
    }

private:
    QObjectList listedChildren() const override
    {
        const auto* area = static_cast<QAbstractScrollArea*>(widget());
        QObjectList list;
        if (QWidget* viewport = area->viewport()) {
            list.append(viewport);
        }
        for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget()) {
                list.append(bar->parentWidget());
            }
        }
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible()) {
            list.append(corner);
        }
        return list;
    }
};

// The application with its windows as Qt lists them and its shown popups
// too, which Qt leaves out: a reader walking down from the application finds
// an open popover.
class ApplicationAccessible final : public ListedChildrenAccessible<QAccessibleApplication> {
private:
    QObjectList listedChildren() const override
    {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            const bool listed =
                window->type() == Qt::Popup ? window->isVisible() : window->type() != Qt::Desktop;
            QAccessibleInterface* root = listed ? window->accessibleRoot() : nullptr;
            if (root && root->object()) {
                list.append(root->object());
            }
        }
        return list;
    }
};

// A popover is a window of the application, not a child of the view it is
// shown by (whose children are no windows).
class PopoverAccessible final : public QAccessibleWidget {
public:
    explicit PopoverAccessible(Popover* popover)
        : QAccessibleWidget(popover, QAccessible::Window)
    {
    }

    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
};

QAccessibleInterface* controlAccessible(const QString& className, QObject* object)
{
    if (object && object == QCoreApplication::instance()) {
        return new ApplicationAccessible;
    }
    if (className == QLatin1String("qm::Popover")) {
        if (auto* popover = qobject_cast<Popover*>(object)) {
            return new PopoverAccessible(popover);
        }
    }
    // Only where Qt would make its own scroll area's interface: item views
    // and text views keep theirs.
    if (className == QLatin1String("QScrollArea") ||
        className == QLatin1String("QAbstractScrollArea")) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(object)) {
            return new ScrollAreaAccessible(area);
        }
    }
    if (className == QLatin1String("QTabBar")) {
        if (auto* tabBar = qobject_cast<QTabBar*>(object)) {
            return new TabBarAccessible(tabBar);
        }
    }
    if (className == QLatin1String("qm::CustomSwitch")) {
        if (auto* control = qobject_cast<CustomSwitch*>(object)) {
            return new SwitchAccessible(control);
        }
    }
    auto* widget = qobject_cast<QWidget*>(object);
    auto* pressable = dynamic_cast<AccessiblePressable*>(object);
    if (widget && pressable) {
        return new PressableAccessible(widget, pressable);
    }
    return nullptr;
}

} // namespace

void installControlAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(controlAccessible);
        announceStructureChanges();
        return true;
    }();
    (void)installed;
}

} // namespace qm
