#pragma once

#include "app/controls/ControlAccessibility.h"
#include "app/controls/ControlAction.h"
#include "app/controls/LayerView.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <cstdint>

namespace qm {

// A page item of the detail pane: selected (state 1) it shows its on image,
// else its off image, and its hover image while the pointer is over it. A
// release inside selects it and sends the action; the keyboard (Space,
// Return) and the accessibility press send the action alone. Screen readers
// hear it as a button checked while selected. Main thread only.
class MenuButtonControl : public LayerView, public ControlTarget, public AccessiblePressable {
    Q_OBJECT

public:
    explicit MenuButtonControl(QWidget* parent = nullptr);
    ~MenuButtonControl() override;

    std::int64_t state() const { return m_state; }

    void setOnImage(const QPixmap& image) { m_onImage = image; }
    void setOffImage(const QPixmap& image) { m_offImage = image; }
    void setHoverImage(const QPixmap& image) { m_hoverImage = image; }
    const QPixmap& onImage() const { return m_onImage; }
    const QPixmap& offImage() const { return m_offImage; }
    const QPixmap& hoverImage() const { return m_hoverImage; }

    // The view that shows the current image (not owned).
    QLabel* imageView() const { return m_imageView; }
    void setImageView(QLabel* imageView) { m_imageView = imageView; }

    void selectView();
    void deselectView();
    void performAction();
    bool accessibilityPerformPress() override;
    std::optional<bool> accessibilityChecked() const override { return m_state == 1; }
    void updateLayer() override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QPainterPath focusRingMask() const override;

private:
    void showImage(const QPixmap& image);
    void setState(std::int64_t state);

    std::int64_t m_state = 0;
    QPixmap m_onImage;
    QPixmap m_offImage;
    QPixmap m_hoverImage;
    QPointer<QLabel> m_imageView;
};

} // namespace qm
