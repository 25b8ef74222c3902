#pragma once

#include <QPointer>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

namespace qm {

// A message shown for a control (a refusal under a field, the words that
// stand in for a list's rows): while shown it is the control's accessible
// description, so that a reader hears it where the focus is; hidden, the
// control's own description comes back. Main thread only.
class ToldMessage {
public:
    ToldMessage(QLabel* label, QWidget* control);

    // Shows the text in the label and gives it to the control.
    void show(const QString& text);
    // Hides the label; the control's description is its own again.
    void hide();

private:
    QPointer<QLabel> m_label;
    QPointer<QWidget> m_control;
    // The control's own description, while the message stands in for it.
    std::optional<QString> m_ownDescription;
};

// Tells screen readers the shown message at once, wherever the focus is.
void announceAlert(QWidget* message);

} // namespace qm
