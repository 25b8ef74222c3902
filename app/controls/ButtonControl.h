#pragma once

#include "app/controls/ControlAccessibility.h"
#include "app/controls/ControlAction.h"
#include "app/controls/LayerView.h"

namespace qm {

// The add and remove buttons of the custom-rule form's website list: it acts
// on the press, or (with mouseUp) shows a pressed fill and acts on a release
// inside. Tab reaches it only with full keyboard access while the custom-rule
// form is open. Main thread only.
class ButtonControl : public LayerView, public ControlTarget, public AccessiblePressable {
    Q_OBJECT

public:
    explicit ButtonControl(QWidget* parent = nullptr);
    ~ButtonControl() override;

    bool mouseUp() const { return m_mouseUp; }
    void setMouseUp(bool mouseUp) { m_mouseUp = mouseUp; }
    bool bordered() const { return m_bordered; }
    void setBordered(bool bordered);
    bool corner() const { return m_corner; }
    void setCorner(bool corner);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);

    void performAction();
    bool accessibilityPerformPress() override;
    void updateLayer() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QPainterPath focusRingMask() const override;

private:
    void updateFocusPolicy();

    bool m_mouseUp = false;
    bool m_bordered = false;
    bool m_corner = false;
    QColor m_borderColor;
};

} // namespace qm
