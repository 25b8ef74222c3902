/*
 * Tests QtAlertPresenter, which shows an Alert as a QMessageBox. It returns the chosen button as a
 * ModalResponse, counting from 1000 in the order the buttons were listed. runWith schedules the
 * test's action on a zero-delay timer before calling runModal, because runModal returns only once
 * the box has closed. The action then finds the box as the active modal widget. The tests also
 * cover Escape, plain-text display, window modality, answers while quitting and the scripted
 * presenter.
 */
#include "app/shell/QtAlertPresenter.h"

#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

qm::Alert deleteAlert()
{
    return {qm::AlertStyle::warning,
            "Delete the profile?",
            "It cannot be undone.",
            {"Delete", "Cancel"}};
}

// Runs the alert and, once it shows, does what the test asks of it.
qm::ModalResponse runWith(qm::QtAlertPresenter& presenter, const qm::Alert& alert,
                          std::function<void(QMessageBox&)> act)
{
    // Queued before runModal, so it runs inside the box's own event loop once the box is the
    // active modal widget.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(*box);
    });
    return presenter.runModal(alert);
}

QPushButton* buttonTitled(QMessageBox& box, const QString& title)
{
    // Matches the visible text exactly and returns null when no button carries it.
    for (auto* button : box.buttons()) {
        if (button->text() == title) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

TEST(QtAlertPresenterTest, ClickedButtonsAnswerByTheOrderTheyWereAdded)
{
    const struct {
        const char* click;
        qm::ModalResponse expected;
    } cases[] = {{"Delete", 1000}, {"Cancel", 1001}};
    for (const auto& c : cases) {
        qm::QtAlertPresenter presenter;
        const auto response = runWith(presenter, deleteAlert(), [&c](QMessageBox& box) {
            QTest::mouseClick(buttonTitled(box, QString::fromLatin1(c.click)), Qt::LeftButton);
        });
        EXPECT_EQ(response, c.expected) << c.click;
    }
}

TEST(QtAlertPresenterTest, EscapePicksTheSecondButtonOrTheOnlyOne)
{
    const struct {
        std::vector<std::string> buttons;
        qm::ModalResponse expected;
    } cases[] = {
        {{"Delete", "Cancel"}, 1001},
        {{"Open Safari's Preferences", "Not Now"}, 1001},
        {{"OK"}, 1000},
    };
    for (const auto& c : cases) {
        qm::QtAlertPresenter presenter;
        qm::Alert alert = deleteAlert();
        alert.buttons = c.buttons;
        const auto response = runWith(
            presenter, alert, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
        EXPECT_EQ(response, c.expected) << c.buttons.front();
    }
}

TEST(QtAlertPresenterTest, TextsShowAsPlainTextOnThePaletteBackground)
{
    qm::QtAlertPresenter presenter;
    qm::Alert alert = deleteAlert();
    // Markup in either text must show literally, which the checks below confirm through plain-text
    // labels.
    alert.messageText = "Delete <b>Work</b>?";
    alert.informativeText = "<i>kept</i>";
    QString message;
    QString information;
    QColor background;
    runWith(presenter, alert, [&](QMessageBox& box) {
        message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        information = informative->text();
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        background = box.palette().color(QPalette::Window);
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_EQ(message, QStringLiteral("Delete <b>Work</b>?"));
    EXPECT_EQ(information, QStringLiteral("<i>kept</i>"));
    // The box's window colour is set to a fixed value rather than taken from the style.
    EXPECT_EQ(background, QColor(252, 252, 254));
}

TEST(QtAlertPresenterTest, AnAlertIsWindowModalOnTheMainWindow)
{
    QWidget window;
    window.show();
    qm::QtAlertPresenter presenter;
    // With a main window set, the box becomes its child and is window-modal.
    presenter.setMainWindow(&window);
    runWith(presenter, deleteAlert(), [&window](QMessageBox& box) {
        EXPECT_EQ(box.windowModality(), Qt::WindowModal);
        EXPECT_EQ(box.parentWidget(), &window);
        QTest::keyClick(&box, Qt::Key_Escape);
    });
}

TEST(QtAlertPresenterTest, ScriptedAlertsAnswerInOrderAndRecordWhatTheyShow)
{
    qmtest::ScriptedAlertPresenter alerts;
    // Only one answer is queued: the first run returns it, and the next falls back to the first
    // button. Every alert shown is recorded.
    alerts.answer(qm::kAlertSecondButtonReturn);
    EXPECT_EQ(alerts.runModal(deleteAlert()), qm::kAlertSecondButtonReturn);
    EXPECT_EQ(alerts.runModal(deleteAlert()), qm::kAlertFirstButtonReturn);
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[0].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
}

TEST(QtAlertPresenterTest, WhileQuittingAlertsAnswerAsTheirEscapeButtonWithoutShowing)
{
    const struct {
        std::vector<std::string> buttons;
        qm::ModalResponse expected;
    } cases[] = {{{"OK"}, 1000}, {{"Delete", "Cancel"}, 1001}, {{"A", "B", "C"}, 1001}};
    for (const auto& c : cases) {
        qm::QtAlertPresenter presenter;
        // After closeForQuit, runModal returns at once with the response Escape would give: 1000
        // for a single button and 1001 for two or more.
        presenter.closeForQuit();
        // Shown, the alert would wait here for a click that never comes.
        const auto response =
            presenter.runModal({qm::AlertStyle::warning, "Reloading Failed.", {}, c.buttons});
        EXPECT_EQ(response, c.expected);
    }
}

} // namespace
