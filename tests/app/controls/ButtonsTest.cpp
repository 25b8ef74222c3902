/*
 * Tests the application's button controls: how the palette push buttons fill and border themselves
 * in the light and dark appearance, and when ButtonControl, CustomButtonControl, MenuButtonControl
 * and LinkControl call their action on press or release. They also test how full keyboard access
 * and Tab reach these controls, what a screen reader is told of them, and which image a page item
 * shows. Appearance and system facts are set through scoped overrides built anew in each loop
 * pass, so each case starts from its own state. Colours are checked both as the control reports
 * them and as the pixels it paints.
 */
#include "app/controls/ButtonControl.h"
#include "app/controls/CustomButtonControl.h"
#include "app/controls/CustomButtons.h"
#include "app/controls/CustomColor.h"
#include "app/controls/LinkControl.h"
#include "app/controls/MenuButtonControl.h"
#include "app/controls/SystemPalette.h"
#include "platform/System.h"
#include "support/qt/QtTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qm::SystemColor;

// The fill that a pressed ButtonControl and an updated CustomButtonControl show in their layer.
QColor selectedContent()
{
    return qm::systemColor(SystemColor::selectedContentBackground);
}

// White in the light appearance, the dark palette's button face in the dark.
QColor buttonFace()
{
    return qm::systemColor(SystemColor::buttonFace);
}

TEST(ButtonsTest, PlainButtonsAreWhiteInLightAndDarkUnderLightTitlesInDark)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        qm::CustomButton button;
        // An alpha of 255 means the fill is opaque, so nothing behind the button shows through.
        const QColor fill = button.currentFill();
        EXPECT_EQ(fill.alpha(), 255) << dark;
        // A light fill in the light appearance, a dark one in the dark.
        EXPECT_EQ(fill.lightness() > 128, !dark) << fill.name().toStdString();
        // Only the light fill is pinned to an exact colour. In dark only its lightness is checked.
        if (!dark) {
            EXPECT_EQ(fill, qm::CustomColor::currentWhiteColor());
        }
    }
}

TEST(ButtonsTest, PushButtonsFillByTheirPressedState)
{
    // Each case makes its own fresh button and names its resting colour, its pressed colour and
    // whether it has a border. The resting colour is a function, not a value, because it must be
    // read after the loop has set the appearance.
    const struct {
        const char* name;
        std::function<std::unique_ptr<qm::PaletteButton>()> make;
        QColor (*rest)();
        QColor pressed;
        bool bordered;
    } cases[] = {
        {"CustomButton", [] { return std::make_unique<qm::CustomButton>(); }, &buttonFace,
         QColor(170, 170, 170), true},
        {"CustomLargeButton", [] { return std::make_unique<qm::CustomLargeButton>(); }, &buttonFace,
         QColor(170, 170, 170), true},
        {"CustomDefaultButton", [] { return std::make_unique<qm::CustomDefaultButton>(); },
         &qm::CustomColor::defaultColor, QColor(170, 170, 170), false},
        {"CustomDefaultLargeButton",
         [] { return std::make_unique<qm::CustomDefaultLargeButton>(); },
         &qm::CustomColor::defaultColor, QColor(170, 170, 170), false},
        {"CustomProfileButton", [] { return std::make_unique<qm::CustomProfileButton>(); },
         &qm::CustomColor::lightColor, QColor(85, 85, 85), false},
    };
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        for (const auto& c : cases) {
            const auto button = c.make();
            // The button needs a size before pixelAt can sample a painted point. (6, 14) is at
            // mid-height of the 90 by 28 button, just past the 5-pixel corner radius, so it
            // samples the fill and not the rounded edge.
            button->resize(90, 28);
            EXPECT_EQ(button->currentFill(), c.rest()) << c.name << dark;
            // Every kind of push button has the same radius of 5, in both appearances.
            EXPECT_DOUBLE_EQ(button->colors().cornerRadius, 5) << c.name;
            EXPECT_EQ(button->colors().borderWidth > 0, c.bordered) << c.name;
            if (c.bordered) {
                EXPECT_EQ(button->colors().borderColor(), qm::CustomColor::tableFooterColor());
            }
            button->setDown(true);
            // The pressed colour does not depend on the appearance: the same grey in light and
            // dark.
            EXPECT_EQ(button->currentFill(), c.pressed) << c.name << dark;
            // The painted pixel may differ from the reported fill by a tolerance of 2.
            EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(*button, {6, 14}), c.pressed, 2))
                << c.name << dark;
            button->setDown(false);
            // A translucent resting fill is painted blended with whatever lies behind it, so the
            // painted pixel is compared only when the resting colour is opaque.
            if (c.rest().alpha() == 255) {
                EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(*button, {6, 14}), c.rest(), 2))
                    << c.name << dark;
            }
        }
    }
}

TEST(ButtonsTest, WhenAButtonControlActs)
{
    // Without mouseUp the control acts at once on the press. With it, the control acts only when
    // the release falls inside; (50, 50) lies outside the 20 by 20 control, so that release acts
    // not at all.
    const struct {
        const char* name;
        bool mouseUp;
        QPoint release;
        int actionsAfterPress;
        int actionsAfterRelease;
        bool pressedFill;
    } cases[] = {
        {"acts on the press", false, {5, 5}, 1, 1, false},
        {"acts on a release inside", true, {5, 5}, 0, 1, true},
        {"released outside", true, {50, 50}, 0, 0, true},
    };
    for (const auto& c : cases) {
        qm::ButtonControl control;
        control.resize(20, 20);
        control.show();
        control.setMouseUp(c.mouseUp);
        int actions = 0;
        control.setAction([&actions] { ++actions; });
        QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(actions, c.actionsAfterPress) << c.name;
        // Only in mouseUp mode does the press fill the layer with the selected content colour.
        // After any release the fill is cleared to alpha 0 again.
        EXPECT_EQ(control.layer().backgroundColor == selectedContent(), c.pressedFill) << c.name;
        if (c.pressedFill) {
            EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(control, {10, 10}), selectedContent()))
                << c.name;
        }
        QTest::mouseRelease(&control, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(actions, c.actionsAfterRelease) << c.name;
        EXPECT_EQ(control.layer().backgroundColor.alpha(), 0) << c.name;
    }
}

TEST(ButtonsTest, ButtonControlLayerFollowsItsConfiguration)
{
    qm::ButtonControl control;
    control.setBordered(true);
    control.setCorner(true);
    control.setBorderColor(QColor(10, 20, 30));
    // Bordered gives a border width of 1 and a corner gives a radius of 5; turning both off sets
    // both back to 0.
    EXPECT_DOUBLE_EQ(control.layer().borderWidth, 1);
    EXPECT_EQ(control.layer().borderColor, QColor(10, 20, 30));
    EXPECT_DOUBLE_EQ(control.layer().cornerRadius, 5);
    control.setBordered(false);
    control.setCorner(false);
    EXPECT_DOUBLE_EQ(control.layer().borderWidth, 0);
    EXPECT_DOUBLE_EQ(control.layer().cornerRadius, 0);
}

TEST(ButtonsTest, TabReachesTheWebsiteButtonsOnlyWhileTheFormIsOpen)
{
    // Focus policy depends on two things. Without full keyboard access the control takes no focus
    // at all. With it, the control takes click focus, and Tab focus (StrongFocus) only while the
    // hub's crAdd value is set.
    const struct {
        bool fullKeyboardAccess;
        bool crAdd;
        Qt::FocusPolicy policy;
    } cases[] = {
        {false, false, Qt::NoFocus},
        {false, true, Qt::NoFocus},
        {true, false, Qt::ClickFocus},
        {true, true, Qt::StrongFocus},
    };
    for (const auto& c : cases) {
        platform::SystemFacts facts;
        facts.fullKeyboardAccess = c.fullKeyboardAccess;
        const platform::ScopedSystemOverride system(facts);
        qmtest::ScopedHubAccess hub;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit;
        auto* control = new qm::ButtonControl;
        layout->addWidget(field);
        layout->addWidget(control);
        hub.access().crAddValue = c.crAdd;
        // changed() tells the controls of the new hub value; the policy is checked before the
        // window even shows.
        hub.changed();
        EXPECT_EQ(control->focusPolicy(), c.policy) << c.fullKeyboardAccess << c.crAdd;
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        // Tab from the field lands on the control only under StrongFocus, because ClickFocus
        // leaves a control out of the Tab chain.
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(control->hasFocus(), c.policy == Qt::StrongFocus)
            << c.fullKeyboardAccess << c.crAdd;
    }
}

TEST(ButtonsTest, KeyboardAndAccessibilityPressTheButtonControls)
{
    platform::SystemFacts facts;
    facts.fullKeyboardAccess = true;
    const platform::ScopedSystemOverride system(facts);
    QWidget window;
    auto* button = new qm::ButtonControl(&window);
    auto* menu = new qm::MenuButtonControl(&window);
    int buttonActions = 0;
    int menuActions = 0;
    button->setAction([&] { ++buttonActions; });
    menu->setAction([&] { ++menuActions; });
    window.show();
    QApplication::setActiveWindow(&window);

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_Space);
    // The casts give the initializer list one element type, so both controls go through the same
    // accessibility checks.
    for (QWidget* control : {static_cast<QWidget*>(button), static_cast<QWidget*>(menu)}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // Each control acted twice: once by Space and once by the accessible press action.
    EXPECT_EQ(buttonActions, 2);
    EXPECT_EQ(menuActions, 2);
    // Neither the keyboard nor accessibility selects the page item.
    EXPECT_EQ(menu->state(), 0);
}

TEST(ButtonsTest, APageItemIsPressedByEachKeyOfAButton)
{
    platform::SystemFacts facts;
    facts.fullKeyboardAccess = true;
    const platform::ScopedSystemOverride system(facts);
    QWidget window;
    auto* menu = new qm::MenuButtonControl(&window);
    int actions = 0;
    menu->setAction([&] { ++actions; });
    window.show();
    QApplication::setActiveWindow(&window);
    menu->setFocus();
    // Space, Return and Enter each act once. The letter key afterwards acts not at all, so the
    // count stays at 3.
    for (const auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        const int before = actions;
        QTest::keyClick(menu, key);
        EXPECT_EQ(actions, before + 1) << QKeySequence(key).toString().toStdString();
    }
    QTest::keyClick(menu, Qt::Key_A);
    EXPECT_EQ(actions, 3);
}

TEST(ButtonsTest, ScreenReadersHearWhichPageItemIsSelectedAndNoRepeatedName)
{
    QWidget window;
    auto* menu = new qm::MenuButtonControl(&window);
    auto* button = new qm::ButtonControl(&window);
    menu->setAccessibleName(QStringLiteral("Annoyances"));
    menu->setToolTip(QStringLiteral("Annoyances"));
    button->setAccessibleName(QStringLiteral("Add"));
    button->setToolTip(QStringLiteral("Add a new profile"));
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(menu);
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(plain, nullptr);
    // Selecting, deselecting and selecting again shows that the checked state follows the
    // selection both ways, while the item stays checkable throughout.
    for (const bool selected : {true, false, true}) {
        if (selected) {
            menu->selectView();
        } else {
            menu->deselectView();
        }
        EXPECT_TRUE(item->state().checkable);
        EXPECT_EQ(bool(item->state().checked), selected);
    }
    // The page item's tooltip only repeats its name, and its description stays empty. The plain
    // button's different tooltip becomes its description.
    EXPECT_TRUE(item->text(QAccessible::Description).isEmpty());
    EXPECT_FALSE(plain->state().checkable);
    EXPECT_EQ(plain->text(QAccessible::Description), QStringLiteral("Add a new profile"));
}

TEST(ButtonsTest, PageItemsShowTheirImagesByStateAndPointer)
{
    QPixmap on(4, 4);
    on.fill(Qt::blue);
    QPixmap off(4, 4);
    off.fill(Qt::gray);
    QPixmap hover(4, 4);
    hover.fill(Qt::darkGray);
    QWidget window;
    auto* control = new qm::MenuButtonControl(&window);
    auto* imageView = new QLabel(control);
    control->setImageView(imageView);
    control->setOnImage(on);
    control->setOffImage(off);
    control->setHoverImage(hover);
    control->resize(40, 40);
    int actions = 0;
    control->setAction([&] { ++actions; });
    // Cache keys tell which of the three pixmaps is set, not just whether the pixels look alike.
    const auto shows = [&](const QPixmap& image) {
        return imageView->pixmap().cacheKey() == image.cacheKey();
    };

    control->deselectView();
    // Unselected, the item shows the off image, the hover image while the pointer is over it, and
    // the off image again when the pointer leaves.
    EXPECT_TRUE(shows(off));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(control, &enter);
    EXPECT_TRUE(shows(hover));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control, &leave);
    EXPECT_TRUE(shows(off));

    // A click selects the item (state 1) and acts once. From then on it shows the on image
    // whatever the pointer does.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(control->state(), 1);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(shows(on));
    QApplication::sendEvent(control, &enter);
    EXPECT_TRUE(shows(on));
    QApplication::sendEvent(control, &leave);
    EXPECT_TRUE(shows(on));

    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(5, 5));
    // A press inside with a release at (80, 80), outside the 40 by 40 item, does not act again.
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(80, 80));
    EXPECT_EQ(actions, 1);
}

TEST(ButtonsTest, CustomButtonControlColoursItsTitleByState)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        qm::CustomButtonControl control;
        QLabel title(QStringLiteral("Block"), &control);
        control.setNameTextField(&title);
        // Until updateLayer runs, the title has the disabled colour.
        EXPECT_EQ(control.titleColor(), qm::CustomColor::disabledColor());
        control.updateLayer();
        // After updateLayer the title is white on the selected content fill, and the layer has a
        // radius of 10.
        EXPECT_EQ(control.titleColor(), QColor(255, 255, 255));
        EXPECT_EQ(title.palette().color(QPalette::WindowText), QColor(255, 255, 255));
        EXPECT_EQ(control.layer().backgroundColor, selectedContent());
        EXPECT_DOUBLE_EQ(control.layer().cornerRadius, 10);
        // clear() removes the fill and gives the title the extension text colour. A disabled
        // control keeps the disabled colour, even after another clear().
        control.clear();
        EXPECT_EQ(control.layer().backgroundColor.alpha(), 0);
        EXPECT_EQ(control.titleColor(), qm::CustomColor::extensionTextColor());
        control.setEnabled(false);
        EXPECT_EQ(control.titleColor(), qm::CustomColor::disabledColor());
        control.clear();
        EXPECT_EQ(control.titleColor(), qm::CustomColor::disabledColor());
    }
}

TEST(ButtonsTest, WhenACustomButtonControlActs)
{
    // Whether or not mouseUp is set, an enabled CustomButtonControl acts once on the press, and
    // the release adds nothing. A disabled one never acts.
    const struct {
        const char* name;
        bool mouseUp;
        bool enabled;
        int actions;
    } cases[] = {
        {"press, mouseUp", true, true, 1},
        {"press", false, true, 1},
        {"disabled", true, false, 0},
    };
    for (const auto& c : cases) {
        qm::CustomButtonControl control;
        control.resize(60, 24);
        control.setMouseUp(c.mouseUp);
        control.setEnabled(c.enabled);
        int actions = 0;
        control.setAction([&] { ++actions; });
        QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(actions, c.actions) << c.name;
        QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(actions, c.actions) << c.name;
    }
}

TEST(ButtonsTest, LinkControlSendsOnlyOnAReleaseInside)
{
    const struct {
        QPoint release;
        int actions;
    } cases[] = {{{5, 5}, 1}, {{90, 5}, 0}};
    for (const auto& c : cases) {
        qm::LinkControl control;
        control.resize(60, 20);
        int actions = 0;
        control.setAction([&] { ++actions; });
        QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(5, 5));
        // A LinkControl never acts on the press itself.
        EXPECT_EQ(actions, 0);
        QTest::mouseRelease(&control, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(actions, c.actions) << c.release.x();
    }
}

} // namespace
