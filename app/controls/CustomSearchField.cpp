/*
 * A line edit that paints its own rounded panel under Qt's text drawing, with colours for the
 * appearance of the view it sits in, judged from its palette's window colour. The placeholder
 * colour is written into the palette at construction and again on every palette change. A
 * magnifier icon sits at the leading edge when its image loads, and setButtonNames labels that
 * icon and Qt's clear button for tooltips and accessibility.
 */
#include "app/controls/CustomSearchField.h"

#include "app/controls/NamedImage.h"
#include "app/controls/SystemPalette.h"

#include <QAction>
#include <QEvent>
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
    // Base goes transparent so QLineEdit::paintEvent leaves the custom panel showing.
    QPalette clearBase = palette();
    clearBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(clearBase);
    setTextMargins(2, 0, 2, 0);
    setupPlaceholderColor();
    setClearButtonEnabled(true);
    const QPixmap magnifier = imageNamed(QStringLiteral("search"), devicePixelRatioF(), {14, 14});
    // Without the image no leading action is added and m_magnifier stays null, which
    // setButtonNames skips.
    if (!magnifier.isNull()) {
        m_magnifier = addAction(QIcon(magnifier), QLineEdit::LeadingPosition);
    }
}

void CustomSearchField::setButtonNames(const QString& magnifier, const QString& clear)
{
    // Qt's clear action has this name; each button is named after its action.
    auto* clearAction = findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    // Each action is paired with its name; a missing action is skipped, so the clear name goes
    // unused if Qt's action is not found.
    for (const auto& [action, name] :
         {std::pair{m_magnifier.data(), magnifier}, std::pair{clearAction, clear}}) {
        if (!action) {
            continue;
        }
        action->setText(name);
        action->setToolTip(name);
        // The tool buttons are found through their default action, since the line edit creates
        // them itself.
        for (auto* button : findChildren<QToolButton*>()) {
            if (button->defaultAction() == action) {
                button->setAccessibleName(name);
            }
        }
    }
}

CustomSearchField::~CustomSearchField() = default;

QColor CustomSearchField::panelColor(bool dark)
{
    return systemPalette(dark).color(QPalette::Base);
}

// Both stand out from the panel: the outline 3:1, the placeholder 4.5:1.
QColor CustomSearchField::outlineColor(bool dark)
{
    return systemColor(SystemColor::controlBoundary, dark);
}

QColor CustomSearchField::placeholderColor(bool dark)
{
    QColor placeholder = systemPalette(dark).color(QPalette::WindowText);
    // Alpha is scaled, not set: an opaque text colour becomes 70% opaque.
    placeholder.setAlphaF(placeholder.alphaF() * 0.7f);
    return placeholder;
}

// Lightness runs 0 to 255, so a window of rgb(50, 50, 50) counts as dark and rgb(236, 236, 236) as
// light.
bool CustomSearchField::inDarkView() const
{
    // The panel follows the appearance of the view the field is in.
    return palette().color(QPalette::Window).lightness() < 128;
}

void CustomSearchField::setupPlaceholderColor()
{
    const QColor placeholder = placeholderColor(inDarkView());
    // Setting the palette raises a PaletteChange that returns here through changeEvent; returning
    // once the colour already matches ends that loop.
    if (palette().color(QPalette::PlaceholderText) == placeholder) {
        return;
    }
    QPalette colored = palette();
    colored.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(colored);
}

void CustomSearchField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // A new palette can change the window colour and so the appearance that picks the
        // placeholder.
        setupPlaceholderColor();
    }
}

QSize CustomSearchField::sizeHint() const
{
    QSize size = QLineEdit::sizeHint();
    // At least the font height plus 10, the same margin the push buttons use.
    size.setHeight(std::max(size.height(), fontMetrics().height() + 10));
    return size;
}

void CustomSearchField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        // Focus thickens the outline to 2 in the highlight colour; the inset is half the width so
        // the stroke stays inside.
        const double border = focused ? 2 : 1;
        const double inset = border / 2;
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 7, 7);
        const bool darkView = inDarkView();
        painter.fillPath(panel, panelColor(darkView));
        painter.strokePath(panel, QPen(focused ? systemPalette(darkView).color(QPalette::Highlight)
                                               : outlineColor(darkView),
                                       border));
    }
    // The inner block closes the painter before Qt paints text, cursor and clear button over the
    // panel.
    QLineEdit::paintEvent(event);
}

} // namespace qm
