#pragma once

#include "app/controls/ControlsHub.h"

#include <QLabel>

namespace qm {

// A label that wraps its words at a width the hub keeps in step with the
// window: its preferred width is its text's, at most that width, and it is as
// tall as the text wrapped there. Main thread only.
class WrappingTextField : public QLabel {
    Q_OBJECT

public:
    ~WrappingTextField() override;

    // The wrapping width, taken from the hub at the last layout.
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }

    QSize sizeHint() const override;

protected:
    using HubWidth = double (ControlsHub::*)() const;
    WrappingTextField(HubWidth hubWidth, const QString& text, QWidget* parent);
    bool event(QEvent* event) override;

private:
    void layoutToHubWidth();

    HubWidth m_hubWidth;
    double m_preferredMaxLayoutWidth = 0;
};

// Wraps at the hub's width of the option descriptions.
class CustomTextField final : public WrappingTextField {
    Q_OBJECT
public:
    explicit CustomTextField(const QString& text = {}, QWidget* parent = nullptr);
};

// Wraps at the hub's width of the custom-rule descriptions.
class CustomDetailTextField final : public WrappingTextField {
    Q_OBJECT
public:
    explicit CustomDetailTextField(const QString& text = {}, QWidget* parent = nullptr);
};

} // namespace qm
