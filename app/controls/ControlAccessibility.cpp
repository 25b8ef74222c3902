#include "app/controls/ControlAccessibility.h"

#include "app/controls/AccessibleStructure.h"
#include "app/controls/CustomSwitch.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QLabel>
#include <QScrollBar>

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

// A plain scroll area: its viewport, the containers of its shown scroll bars
// and its shown corner widget, as Qt gives them, but asked for a child by an
// index it no longer has (a reader's, from before a scroll bar went) it
// answers none where Qt's own reads past the end of its list.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area)
        : QAccessibleWidget(area, QAccessible::Client)
    {
    }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList list = children();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QWidget* widget = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
        return widget ? static_cast<int>(children().indexOf(widget)) : -1;
    }

private:
    QWidgetList children() const
    {
        const auto* area = static_cast<QAbstractScrollArea*>(widget());
        QWidgetList list;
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

QAccessibleInterface* controlAccessible(const QString& className, QObject* object)
{
    // Only where Qt would make its own scroll area's interface: item views
    // and text views keep theirs.
    if (className == QLatin1String("QScrollArea") ||
        className == QLatin1String("QAbstractScrollArea")) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(object)) {
            return new ScrollAreaAccessible(area);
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
