#pragma once

#include <QContextMenuEvent>
#include <QToolButton>

namespace qm {

// A drawn tool button that opens a menu. It knows whether the mouse is
// pressing it, so that its menu opens as the keyboard's, with its first item
// current, when the space bar or a screen reader pressed it.
class MenuToolButton final : public QToolButton {
    Q_OBJECT

public:
    using QToolButton::QToolButton;

    // The mouse while a press or release of the mouse on the button is being
    // handled (its pressed and clicked signals), else the keyboard.
    QContextMenuEvent::Reason pressReason() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_handlingMouse = false;
};

// How a menu opened by the widget was asked for: a MenuToolButton's press
// reason; the keyboard for any other opener (a menu item, a shortcut).
QContextMenuEvent::Reason menuOpeningReason(const QWidget* opener);

} // namespace qm
