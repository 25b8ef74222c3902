#pragma once

#include <QLabel>
#include <QPointer>

namespace qm {

// What a hover field tells its delegate.
class CustomHoverTextFieldProtocol {
public:
    virtual void mouseDidEnter() = 0;

protected:
    ~CustomHoverTextFieldProtocol() = default;
};

// A label that tells its delegate when the pointer enters it and swallows
// clicks. The delegate is held weakly: a gone one is told nothing. Main
// thread only.
class CustomHoverTextField final : public QLabel {
    Q_OBJECT

public:
    explicit CustomHoverTextField(const QString& text = {}, QWidget* parent = nullptr);
    ~CustomHoverTextField() override;

    // An object that answers CustomHoverTextFieldProtocol; any other is
    // held and told nothing.
    QObject* hoverDelegate() const { return m_hoverDelegate; }
    void setHoverDelegate(QObject* delegate) { m_hoverDelegate = delegate; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QObject> m_hoverDelegate;
};

} // namespace qm
