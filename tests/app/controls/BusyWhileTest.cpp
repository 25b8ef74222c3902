#include "app/controls/BusyWhile.h"

#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qmtest::waitUntil;

// While the work runs the focus is nobody's, also when the window is made
// active again meanwhile (an alert or a file panel closed, which Qt answers
// by giving the focus to the window's first control); at the end it goes
// back to the control that had it. A focus someone put elsewhere stays.
TEST(BusyWhileTest, TheFocusGoesBackAfterTheWindowWasActivatedAgainMeanwhile)
{
    const struct {
        const char* name;
        bool focusPutElsewhere;
    } cases[] = {{"activated again", false}, {"focus put elsewhere", true}};
    for (const auto& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QPushButton(QStringLiteral("First"));
        auto* worked = new QPushButton(QStringLiteral("Worked"));
        auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"));
        for (auto* button : {first, worked, elsewhere}) {
            layout->addWidget(button);
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << c.name;
        worked->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return worked->hasFocus(); })) << c.name;
        {
            qm::BusyWhile busy;
            busy.disable({worked});
            ASSERT_EQ(QApplication::focusWidget(), nullptr) << c.name;
            QWidget panel;
            panel.show();
            panel.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&panel)) << c.name;
            panel.hide();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << c.name;
            if (c.focusPutElsewhere) {
                elsewhere->setFocus(Qt::OtherFocusReason);
            }
            worked->setEnabled(true);
        }
        EXPECT_EQ(QApplication::focusWidget(), c.focusPutElsewhere ? elsewhere : worked) << c.name;
    }
}

} // namespace
