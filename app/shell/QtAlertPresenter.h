#pragma once

#include "app/core/AlertPresenter.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QAbstractButton;

namespace qm {

// The response of a closed alert: the platform numbers the buttons from 1000
// in the order they were added (Qt lays them out by role, so they are found
// by object, never by position). An alert closed without a button click
// answers as its escape button.
ModalResponse alertResponse(const std::vector<QAbstractButton*>& buttonsInOrder,
                            const QAbstractButton* clicked, const QAbstractButton* escapeButton);

// Shows the hub's alerts as message boxes with the palette's background,
// window-modal on the main window when there is one. With two buttons or
// more, Escape picks the second. Main thread only.
class QtAlertPresenter final : public AlertPresenter {
public:
    QtAlertPresenter();
    ~QtAlertPresenter() override;

    void setMainWindow(QWidget* mainWindow) { m_mainWindow = mainWindow; }
    // Once the program quits, alerts are logged instead of shown and answer
    // as their escape button: nothing may hold the quit up.
    void closeForQuit() { m_quitting = true; }

    ModalResponse runModal(const Alert& alert) override;

private:
    QPointer<QWidget> m_mainWindow;
    bool m_quitting = false;
};

} // namespace qm
