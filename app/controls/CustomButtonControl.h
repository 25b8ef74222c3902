#pragma once

#include "app/controls/ControlAction.h"
#include "app/controls/LayerView.h"

#include <QLabel>
#include <QPointer>

namespace qm {

// A filled text button (also the toolbar popover's): a rounded fill in the
// selected-content colour with a white title, or after clear() no fill and a
// label-coloured title; disabled, the title takes the disabled colour. It acts
// on the press. Main thread only.
class CustomButtonControl : public LayerView, public ControlTarget {
    Q_OBJECT

public:
    explicit CustomButtonControl(QWidget* parent = nullptr);
    ~CustomButtonControl() override;

    // With mouseUp a press sends the action wherever it lies; without, only a
    // press inside with an action set.
    bool mouseUp() const { return m_mouseUp; }
    void setMouseUp(bool mouseUp) { m_mouseUp = mouseUp; }

    // The title label whose colour the control sets.
    QLabel* nameTextField() const { return m_nameTextField; }
    void setNameTextField(QLabel* nameTextField);
    QColor titleColor() const { return m_titleColor; }

    void updateLayer() override;
    void clear();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QPainterPath focusRingMask() const override;

private:
    void setTitleColor(const QColor& color);

    bool m_mouseUp = false;
    QPointer<QLabel> m_nameTextField;
    QColor m_titleColor;
};

} // namespace qm
