#pragma once

#include "app/controls/ControlAccessibility.h"
#include "app/controls/ControlAction.h"
#include "app/controls/LayerView.h"

#include <QString>

class QLabel;

namespace qm {

// A row of the toolbar popover's main panel: an icon and a title, a
// highlight while the pointer is over it, and an action that fires 0.24 s
// after a click released inside it (with the press flash at 0.09 s), or at
// once on the space bar or Return. Clicks fire only while mouseUp is set. It
// takes the keyboard focus only with full keyboard access. Main thread only.
class ExtensionButton final : public LayerView, public ControlTarget, public AccessiblePressable {
    Q_OBJECT

public:
    // After a release inside: the flash, then the action this much later.
    static constexpr double kFlashDelay = 0.09;
    static constexpr double kActionDelay = 0.15;
    static constexpr int kImageSize = 16;

    explicit ExtensionButton(QWidget* parent = nullptr);
    ~ExtensionButton() override;

    bool mouseUp() const { return m_mouseUp; }
    void setMouseUp(bool mouseUp) { m_mouseUp = mouseUp; }

    // The bundle images (by name) of the icon at rest and while highlighted.
    const QString& image() const { return m_image; }
    void setImage(const QString& name);
    const QString& imageSelected() const { return m_imageSelected; }
    void setImageSelected(const QString& name);
    // The one of the two the image view shows now.
    const QString& displayedImage() const { return m_displayedImage; }

    QLabel* nameTextField() const { return m_nameTextField; }
    QLabel* imageView() const { return m_imageView; }
    void setTitle(const QString& title);

    // No highlight: a clear layer and the title in the colour of its state.
    void clear();
    bool highlighted() const { return m_highlighted; }

    void updateLayer() override;
    bool accessibilityPerformPress() override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    QPainterPath focusRingMask() const override;

private:
    void highlight();
    void showImage(const QString& name);
    void setTitleColor(const QColor& color);
    void updateFocusPolicy();

    bool m_mouseUp = false;
    bool m_highlighted = false;
    QString m_image;
    QString m_imageSelected;
    QString m_displayedImage;
    QLabel* m_imageView;
    QLabel* m_nameTextField;
};

} // namespace qm
