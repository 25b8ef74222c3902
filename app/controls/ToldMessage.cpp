/*
 * Mirrors a message label into a control's accessible description. show() saves the control's own
 * description before the first replacement, and hide() restores that description and then forgets
 * it. Repeated show() calls therefore keep the original.
 */
#include "app/controls/ToldMessage.h"

#include <QAccessible>
#include <QLabel>

namespace qm {

ToldMessage::ToldMessage(QLabel* label, QWidget* control)
    : m_label(label)
    , m_control(control)
{
}

void ToldMessage::show(const QString& text)
{
    if (!m_label || !m_control) {
        return;
    }
    m_label->setText(text);
    m_label->setVisible(true);
    // Only the first show saves, so a second message does not overwrite the original description.
    if (!m_ownDescription) {
        m_ownDescription = m_control->accessibleDescription();
    }
    // Qt tells readers the new description.
    m_control->setAccessibleDescription(text);
}

void ToldMessage::hide()
{
    if (m_label) {
        m_label->setVisible(false);
    }
    if (m_control && m_ownDescription) {
        m_control->setAccessibleDescription(*m_ownDescription);
    }
    m_ownDescription.reset();
}

void announceAlert(QWidget* message)
{
    QAccessibleEvent alert(message, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace qm
