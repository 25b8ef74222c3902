#pragma once

#include "app/controls/LayerView.h"

#include <QColor>
#include <QPointer>
#include <array>
#include <cstddef>

namespace qm {

// The base of the themed views: panels that colour themselves and the labels,
// lines and boxes they hold from the palette, before they are first shown and
// again on every change of the application's appearance. Main thread only.
class CustomView : public LayerView {
    Q_OBJECT

public:
    explicit CustomView(QWidget* parent = nullptr);
    ~CustomView() override;

    // Applies the view's colours; it may be called at any time and only sets
    // colours, images and appearances.
    virtual void setupColors() {}
    void updateLayer() override { setupColors(); }
};

// Colours a text field's text (a label's or an input's) while it is enabled.
void setTextColor(QWidget* field, const QColor& color);
// The colour a text field's text has.
QColor textColor(const QWidget* field);
// Fills a line or a box with the colour.
void setFillColor(QWidget* view, const QColor& color);
// The colour a line or a box is filled with.
QColor fillColor(const QWidget* view);

// One row of a themed view's table of text colours: the outlet and the
// palette colour it takes.
template <typename View> struct TextColoring {
    QPointer<QWidget> View::*field;
    QColor (*color)();
};

template <typename View, std::size_t N>
void colorTexts(View& view, const std::array<TextColoring<View>, N>& table)
{
    for (const auto& row : table) {
        setTextColor(view.*(row.field), row.color());
    }
}

} // namespace qm
