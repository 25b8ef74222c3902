#pragma once

#include "app/controls/ControlAction.h"
#include "app/controls/LayerView.h"

#include <QLabel>
#include <QPointer>

namespace qm {

// A clickable label: a release inside sends the action. Main thread only.
class LinkControl : public LayerView, public ControlTarget {
    Q_OBJECT

public:
    explicit LinkControl(QWidget* parent = nullptr);
    ~LinkControl() override;

    QLabel* nameTextField() const { return m_nameTextField; }
    void setNameTextField(QLabel* nameTextField) { m_nameTextField = nameTextField; }

    void updateLayer() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QLabel> m_nameTextField;
};

} // namespace qm
