#pragma once

#include <QMainWindow>

namespace qm {

class WindowHub;

// The main window. It refuses the focus changes of the focus rule
// (refuseFocus), so that clicks on page items, switches and lists keep the
// keyboard focus in the profile list: Qt gives a click's focus before any
// filter could refuse it, so a refused change is handed back at once. Tab and
// Backtab move the focus along the window's chain past the rule.
// Main thread only.
class CustomWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit CustomWindow(WindowHub& hub, QWidget* parent = nullptr);
    ~CustomWindow() override;

    // Gives the responder the focus unless the rule refuses it; whether it
    // was given. The sidebar and the custom-rule editor move the focus
    // through it.
    bool makeFirstResponder(QWidget* responder);

signals:
    // The window's new size, after a resize.
    void resized(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool refuses(const QWidget* responder, const QWidget* current) const;
    void focusChanged(QWidget* old, QWidget* now);

    WindowHub& m_hub;
    bool m_handingBack = false;
    bool m_movingByKeyboard = false;
};

} // namespace qm
