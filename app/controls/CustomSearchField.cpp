#include "app/controls/CustomSearchField.h"

#include "app/controls/NamedImage.h"
#include "app/controls/SystemPalette.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>

namespace qm {

CustomSearchField::CustomSearchField(QWidget* parent)
    : QLineEdit(parent)
{
    // The field paints its own rounded panel; Qt's plain one stays clear.
    setFrame(false);
    QPalette clearBase = palette();
    clearBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(clearBase);
    setTextMargins(2, 0, 2, 0);
    setClearButtonEnabled(true);
    const QPixmap magnifier = imageNamed(QStringLiteral("search"), devicePixelRatioF(), {14, 14});
    if (!magnifier.isNull()) {
        m_magnifier = addAction(QIcon(magnifier), QLineEdit::LeadingPosition);
    }
}

void CustomSearchField::setButtonNames(const QString& magnifier, const QString& clear)
{
    // Qt's clear action has this name; each button is named after its action.
    auto* clearAction = findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    for (const auto& [action, name] :
         {std::pair{m_magnifier.data(), magnifier}, std::pair{clearAction, clear}}) {
        if (!action) {
            continue;
        }
        action->setText(name);
        action->setToolTip(name);
        for (auto* button : findChildren<QToolButton*>()) {
            if (button->defaultAction() == action) {
                button->setAccessibleName(name);
            }
        }
    }
}

CustomSearchField::~CustomSearchField() = default;

QSize CustomSearchField::sizeHint() const
{
    QSize size = QLineEdit::sizeHint();
    size.setHeight(std::max(size.height(), fontMetrics().height() + 10));
    return size;
}

void CustomSearchField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        const double border = focused ? 2 : 1;
        const double inset = border / 2;
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 7, 7);
        // The panel follows the appearance of the view the field is in.
        const bool darkView = palette().color(QPalette::Window).lightness() < 128;
        const QPalette system = systemPalette(darkView);
        QColor outline = system.color(QPalette::WindowText);
        outline.setAlphaF(0.2f);
        painter.fillPath(panel, system.color(QPalette::Base));
        painter.strokePath(panel,
                           QPen(focused ? system.color(QPalette::Highlight) : outline, border));
    }
    QLineEdit::paintEvent(event);
}

} // namespace qm
