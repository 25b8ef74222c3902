#pragma once

#include <QColor>
#include <QPushButton>

namespace qm {

// The colours of a palette-coloured push button: its fill at rest and while
// pressed, its border (none at width 0) and its corner radius.
struct PushButtonColors {
    QColor (*fill)();
    QColor (*pressedFill)();
    double borderWidth;
    QColor (*borderColor)();
    double cornerRadius;
};

// A push button drawn in palette colours, looked up at every paint, so a
// pressed look and an appearance change show at the next redraw.
class PaletteButton : public QPushButton {
    Q_OBJECT

public:
    const PushButtonColors& colors() const { return m_colors; }
    // The fill the button paints now: pressed while it is down.
    QColor currentFill() const;

    QSize sizeHint() const override;

protected:
    PaletteButton(const PushButtonColors& colors, const QString& title, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    const PushButtonColors& m_colors;
};

// White (in the dark appearance the dark palette's button face) with a
// footer-coloured border; light grey while pressed.
class CustomButton final : public PaletteButton {
    Q_OBJECT
public:
    explicit CustomButton(const QString& title = {}, QWidget* parent = nullptr);
};

class CustomLargeButton final : public PaletteButton {
    Q_OBJECT
public:
    explicit CustomLargeButton(const QString& title = {}, QWidget* parent = nullptr);
};

// The default blue; light grey while pressed.
class CustomDefaultButton final : public PaletteButton {
    Q_OBJECT
public:
    explicit CustomDefaultButton(const QString& title = {}, QWidget* parent = nullptr);
};

class CustomDefaultLargeButton final : public PaletteButton {
    Q_OBJECT
public:
    explicit CustomDefaultLargeButton(const QString& title = {}, QWidget* parent = nullptr);
};

// The sidebar's grey; dark grey while pressed.
class CustomProfileButton final : public PaletteButton {
    Q_OBJECT
public:
    explicit CustomProfileButton(const QString& title = {}, QWidget* parent = nullptr);
};

} // namespace qm
