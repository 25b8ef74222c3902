#pragma once

#include <QLabel>
#include <QPointer>
#include <optional>

namespace qm {

// What a hover field tells its delegate.
class CustomHoverTextFieldProtocol {
public:
    virtual void mouseDidEnter() = 0;

protected:
    ~CustomHoverTextFieldProtocol() = default;
};

// A label that tells its delegate when the pointer enters it and swallows
// clicks. The delegate is held weakly: a gone one is told nothing. Only the
// pointer crossing into the label counts: the label uncovered under a
// pointer that has not moved since it left (a popup over it closing) tells
// nothing. Main thread only.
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
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QObject> m_hoverDelegate;
    // Where the pointer was when the label last lost it.
    std::optional<QPoint> m_leftAt;
};

} // namespace qm
