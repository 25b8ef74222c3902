/*
 * Gives themed views their base class and helpers that colour text and fills through each widget's
 * palette.
 */
#include "app/controls/CustomView.h"

namespace qm {

CustomView::CustomView(QWidget* parent)
    : LayerView(parent)
{
}

CustomView::~CustomView() = default;

void setTextColor(QWidget* field, const QColor& color)
{
    if (!field) {
        return;
    }
    QPalette palette = field->palette();
    // A disabled field keeps the palette's disabled text.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        // Both Window and Text are set, covering labels, which paint WindowText, and inputs, which
        // paint Text.
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
    }
    field->setPalette(palette);
}

// The colour comes from the widget's current colour group.
QColor textColor(const QWidget* field)
{
    return field->palette().color(QPalette::WindowText);
}

void setFillColor(QWidget* view, const QColor& color)
{
    if (!view) {
        return;
    }
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    // Without auto-fill, the Window colour set here would not be painted behind the widget.
    view->setAutoFillBackground(true);
}

QColor fillColor(const QWidget* view)
{
    return view->palette().color(QPalette::Window);
}

} // namespace qm
