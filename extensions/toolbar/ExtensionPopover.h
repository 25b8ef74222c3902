#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

namespace qm {

// The toolbar popover's window: a frameless popup that holds the content
// view under an arrow pointing at the toolbar button, with rounded corners.
// A click elsewhere or Escape closes it, unless it lets the page beneath take
// the clicks; the browser can close it too.
// Main thread only.
class ExtensionPopover final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kArrowHeight = 10;
    static constexpr int kArrowHalfWidth = 11;
    static constexpr int kCornerRadius = 10;

    // Takes the content view, which it owns from then on.
    explicit ExtensionPopover(QWidget* contentView);
    ~ExtensionPopover() override;

    // What runs when the popover closed without the browser asking (a click
    // elsewhere, Escape).
    void setClosedByItself(std::function<void()> closedByItself);

    // Shows the popover under the button's screen rectangle (none: in the
    // middle of the screen), inside the browser window's rectangle where it
    // fits, or moves it there when it is open.
    void present(const std::optional<QRectF>& buttonRectangle,
                 const std::optional<QRectF>& windowRectangle);
    // Closes it for the browser, which knows it already.
    void dismiss();
    // Whether a click elsewhere closes it, as a popup that holds the pointer
    // and the keyboard (the default); without, it stays open above the page,
    // the page takes the clicks and the popover the keys, as while the user
    // picks the page's elements.
    void setTransient(bool transient);
    bool isTransient() const { return m_transient; }
    // The keys go to the window the desktop gives the focus to (an
    // application that came forward), and the clicks where they fall, while
    // the popover stays open above, until it is presented again.
    void letGoOfKeyboard();
    // Whether it is open and holds the keys (a popup), or takes them (the
    // other kind); not after it let go of the keyboard.
    bool holdsKeys() const;

    QWidget* contentView() const { return m_contentView; }
    // The point of the arrow from the left edge; none without an arrow.
    std::optional<int> arrowX() const { return m_arrowX; }
    // The outline of the popover (arrow and body) in its own coordinates,
    // moved in by the inset on every side.
    QPainterPath outline(double inset = 0) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setArrow(std::optional<int> arrowX);
    // Makes the window the transient kind or the other, shown where it was
    // when it was open; false when it was that kind already.
    bool becomeKind(bool transient);
    // The kind that does not hold the keyboard takes the focus.
    void takeKeys();

    QWidget* m_contentView;
    std::optional<int> m_arrowX;
    std::function<void()> m_closedByItself;
    // The kind the panel asks for, and the kind the window is.
    bool m_transient = true;
    bool m_transientKind = true;
    bool m_keysLetGo = false;
};

} // namespace qm
