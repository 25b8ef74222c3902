#pragma once

#include "app/controls/ControlAccessibility.h"
#include "app/controls/ControlAction.h"

#include <QLabel>
#include <QString>

namespace qm {

// A label that shows the pointing hand and takes clicks without selecting:
// the base of the two link fields. Main thread only.
class PointerTextField : public QLabel {
    Q_OBJECT

public:
    ~PointerTextField() override;

protected:
    explicit PointerTextField(const QString& text, QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A release of the left button, inside the field or not.
    virtual void releasedInside(bool inside) = 0;
};

// A link that a release inside opens, through the hub; with an action set,
// the release sends the action instead (its target opens the link its way).
// Tab reaches it; Space, Return and a screen reader's press open it too.
class CustomLinkTextField final : public PointerTextField,
                                  public ControlTarget,
                                  public AccessiblePressable {
    Q_OBJECT

public:
    explicit CustomLinkTextField(const QString& text = {}, QWidget* parent = nullptr);
    ~CustomLinkTextField() override;

    const QString& url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }

    bool accessibilityPerformPress() override;
    QAccessible::Role accessibilityRole() const override { return QAccessible::Link; }

protected:
    void releasedInside(bool inside) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    QString m_url;
};

// A field that only looks like a link: it has no address, and a release does
// nothing.
class CustomLinkDefinedTextField final : public PointerTextField {
    Q_OBJECT

public:
    explicit CustomLinkDefinedTextField(const QString& text = {}, QWidget* parent = nullptr);
    ~CustomLinkDefinedTextField() override;

protected:
    void releasedInside(bool) override {}
};

} // namespace qm
