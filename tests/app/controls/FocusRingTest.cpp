// The control that has the keyboard focus draws a ring in the focus colour,
// in the light and the dark appearance; the same control without the focus
// is drawn otherwise (on an on switch's accent track the ring shows by the
// line of the page's colour inside it).

#include "app/controls/ButtonControl.h"
#include "app/controls/CustomButtons.h"
#include "app/controls/CustomSwitch.h"
#include "app/controls/MenuButtonControl.h"
#include "app/controls/SystemPalette.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

struct RingCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    QSize size;
    // A point on the ring, in the control's coordinates.
    QPoint ring;
};

std::unique_ptr<QWidget> makeSwitch(bool checked)
{
    auto control = std::make_unique<qm::CustomSwitch>();
    control->setChecked(checked);
    return control;
}

// A tab bar as the preferences show it, its first tab chosen.
std::unique_ptr<QWidget> makeTabBar()
{
    auto tabs = std::make_unique<QTabBar>();
    tabs->setDocumentMode(true);
    tabs->addTab(QStringLiteral("General"));
    tabs->addTab(QStringLiteral("Extensions"));
    return tabs;
}

const RingCase kRingCases[] = {
    {"off switch", [] { return makeSwitch(false); }, {38, 22}, {1, 11}},
    {"on switch", [] { return makeSwitch(true); }, {38, 22}, {1, 11}},
    {"push button",
     [] { return std::make_unique<qm::CustomButton>(QStringLiteral("Edit")); },
     {80, 24},
     {1, 12}},
    {"button control", [] { return std::make_unique<qm::ButtonControl>(); }, {40, 24}, {0, 12}},
    {"page item", [] { return std::make_unique<qm::MenuButtonControl>(); }, {60, 60}, {5, 30}},
    {"tab", [] { return makeTabBar(); }, {200, 30}, {2, 13}},
};

TEST(FocusRingTest, TheFocusedControlDrawsTheRingInLightAndDark)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        const QColor ring = qm::systemColor(qm::SystemColor::keyboardFocusIndicator, dark);
        for (const auto& c : kRingCases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " (dark)" : " (light)"));
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            auto* other = new qm::CustomSwitch;
            auto* control = c.make().release();
            control->setFixedSize(c.size);
            control->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(other);
            layout->addWidget(control);
            window.show();
            QApplication::setActiveWindow(&window);

            other->setFocus();
            ASSERT_FALSE(control->hasFocus());
            const QImage unfocused = control->grab().toImage();

            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(*control, c.ring), ring, 16))
                << qmtest::pixelAt(*control, c.ring).name().toStdString() << " for "
                << ring.name().toStdString();
            EXPECT_NE(control->grab().toImage(), unfocused);
        }
    }
}

} // namespace
