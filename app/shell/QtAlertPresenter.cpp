/*
 * Turns the hub's Alert into a QMessageBox and maps the clicked button back to the platform's
 * response numbers. runModal adds the buttons in the alert's order, with roles from roleOfButton,
 * and keeps that order for alertResponse. It then blocks in exec(). Once closeForQuit has been
 * called, it only logs the alert and answers.
 */
#include "app/shell/QtAlertPresenter.h"

#include "app/controls/CustomColor.h"
#include "app/controls/NamedImage.h"
#include "platform/Log.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace qm {
namespace {

QMessageBox::Icon messageBoxIcon(AlertStyle style)
{
    switch (style) {
    case AlertStyle::warning:
        return QMessageBox::Warning;
    case AlertStyle::informational:
        return QMessageBox::Information;
    case AlertStyle::critical:
        return QMessageBox::Critical;
    }
    // Reached only for a value outside the enumerators.
    return QMessageBox::NoIcon;
}

// The first button is the default; the second is the way out.
QMessageBox::ButtonRole roleOfButton(std::size_t index)
{
    if (index == 0) {
        return QMessageBox::AcceptRole;
    }
    // Three buttons, for example, get accept, reject and action; every button from the third on is
    // an action.
    return index == 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole;
}

// The message in bold above the information, as the platform shows it; both
// as plain text, since they may hold what the user typed (profile names).
void styleTexts(QMessageBox& box)
{
    // The labels are found by Qt's internal object names; if a name is not found, that text keeps
    // its default style.
    if (auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = text->font();
        font.setWeight(QFont::Bold);
        text->setFont(font);
    }
    if (auto* information = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        information->setTextFormat(Qt::PlainText);
    }
}

} // namespace

ModalResponse alertResponse(const std::vector<QAbstractButton*>& buttonsInOrder,
                            const QAbstractButton* clicked, const QAbstractButton* escapeButton)
{
    // No click counts as the escape button. A button not in the list answers as the last one: with
    // three buttons, 1000 + 3 - 1 = 1002.
    const QAbstractButton* chosen = clicked ? clicked : escapeButton;
    const auto found = std::find(buttonsInOrder.begin(), buttonsInOrder.end(), chosen);
    if (found == buttonsInOrder.end()) {
        return kAlertFirstButtonReturn + static_cast<ModalResponse>(buttonsInOrder.size()) - 1;
    }
    return kAlertFirstButtonReturn + static_cast<ModalResponse>(found - buttonsInOrder.begin());
}

QtAlertPresenter::QtAlertPresenter() = default;
QtAlertPresenter::~QtAlertPresenter() = default;

ModalResponse QtAlertPresenter::runModal(const Alert& alert)
{
    if (m_quitting) {
        platform::generalLog().error("Alert not shown while quitting: " + alert.messageText);
        // Two buttons or more answer as the second, which is the escape button; otherwise the
        // alert answers as the first.
        return alert.buttons.size() >= 2 ? kAlertSecondButtonReturn : kAlertFirstButtonReturn;
    }
    QMessageBox box(m_mainWindow);
    box.setObjectName(QStringLiteral("alert"));
    if (m_mainWindow) {
        box.setWindowModality(Qt::WindowModal);
    }
    box.setIcon(messageBoxIcon(alert.style));
    // Critical alerts keep Qt's critical icon; the others show the application icon when it loads.
    if (alert.style != AlertStyle::critical) {
        const QPixmap icon =
            imageNamed(QStringLiteral("quillmere"), box.devicePixelRatioF(), {64, 64});
        if (!icon.isNull()) {
            box.setIconPixmap(icon);
        }
    }
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(alert.messageText));
    if (alert.informativeText) {
        box.setInformativeText(QString::fromStdString(*alert.informativeText));
    }
    styleTexts(box);

    std::vector<QAbstractButton*> buttons;
    for (std::size_t index = 0; index < alert.buttons.size(); ++index) {
        QPushButton* button =
            box.addButton(QString::fromStdString(alert.buttons[index]), roleOfButton(index));
        button->setObjectName(QStringLiteral("alertButton%1").arg(index + 1));
        buttons.push_back(button);
    }
    // An alert without buttons still gets an OK button, so there is always a default and an escape
    // button to set.
    if (buttons.empty()) {
        buttons.push_back(box.addButton(QMessageBox::Ok));
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    QAbstractButton* escape = buttons.size() >= 2 ? buttons[1] : buttons.front();
    box.setEscapeButton(escape);

    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, CustomColor::backgroundColor());
    box.setPalette(palette);

    box.exec();
    return alertResponse(buttons, box.clickedButton(), escape);
}

} // namespace qm
