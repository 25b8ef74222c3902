/*
 * Exercises the toolbar's extension row button through synthetic Qt events: pointer clicks, hover,
 * Space, Return and Enter. Row builds a shown button whose action just counts its runs, and click
 * and hover send press, release, enter and leave events straight to it. A ManualDispatchClock
 * holds the button's delayed work, so advance can step time and show exactly when the flash and
 * the action happen. The keyboard tests set full keyboard access through a scoped override.
 */
#include "extensions/toolbar/ExtensionButton.h"

#include "app/controls/CustomColor.h"
#include "app/controls/SystemPalette.h"
#include "platform/DelayedDispatch.h"
#include "platform/System.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qm::ExtensionButton;

// Expected highlight colour, read from the system palette at call time so the checks follow
// whatever the platform reports.
QColor highlightFill()
{
    return qm::systemColor(qm::SystemColor::selectedContentBackground);
}

// A shown row whose action counts how often it fired.
struct Row {
    ExtensionButton button;
    int fired = 0;

    explicit Row(bool mouseUp = true)
    {
        button.resize(200, 26);
        button.setMouseUp(mouseUp);
        button.setImage(QStringLiteral("ext_block"));
        button.setImageSelected(QStringLiteral("ext_block_selected"));
        // The action captures this, so fired counts only this row's runs.
        button.setAction([this] { ++fired; });
        button.show();
        // Shown under the pointer it may hear an entry first: gone by now.
        QApplication::processEvents();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
    }
};

// Moves the clock on and lets the main queue run what became due.
void advance(platform::ManualDispatchClock& clock, double seconds)
{
    clock.advance(seconds);
    // Processed twice so that work posted while the first pass runs is also handled before the
    // test looks.
    QApplication::processEvents();
    QApplication::processEvents();
}

// Pressed and released with the left button, as the pointer does.
void click(ExtensionButton& button, QPoint release)
{
    // The press is always at (20, 10), well inside the 200 by 26 row; only the release point
    // varies, so it alone decides inside or outside.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10),
                      button.mapToGlobal(QPointF(20, 10)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(release),
                   button.mapToGlobal(QPointF(release)), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&button, &up);
}

void hover(ExtensionButton& button, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&button, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
    }
}

// Traces one click: the release schedules one delayed job, the highlight flashes on at 0.09 s, and
// the action runs once at 0.24 s, when the highlight goes off again; five more seconds bring no
// second run.
TEST(ExtensionButtonTest, AReleaseInsideFlashesThenFiresOnce)
{
    platform::ManualDispatchClock clock;
    Row row;
    hover(row.button, true);
    click(row.button, QPoint(30, 12));
    EXPECT_FALSE(row.button.highlighted()) << "the release clears the hover";
    EXPECT_EQ(clock.waitingCount(), 1u);

    advance(clock, 0.08);
    EXPECT_FALSE(row.button.highlighted());
    advance(clock, 0.01);
    EXPECT_TRUE(row.button.highlighted()) << "the flash at 0.09 s";
    EXPECT_EQ(row.button.layer().backgroundColor, highlightFill());
    // Times add up: 0.09 plus 0.14 is 0.23 s, still short of the action.
    advance(clock, 0.14);
    EXPECT_EQ(row.fired, 0);
    advance(clock, 0.01);
    EXPECT_EQ(row.fired, 1) << "the action at 0.24 s";
    EXPECT_FALSE(row.button.highlighted());
    advance(clock, 5);
    EXPECT_EQ(row.fired, 1);
}

// Each case breaks one condition of a normal click; the release at x 250 lies past the row's width
// of 200. No delayed job may be scheduled, and nothing fires or highlights even a second later.
TEST(ExtensionButtonTest, ClicksThatMustNotFire)
{
    const struct {
        const char* name;
        bool mouseUp;
        bool enabled;
        QPoint release;
    } cases[] = {
        {"released outside", true, true, QPoint(250, 12)},
        {"disabled", true, false, QPoint(30, 12)},
        {"without mouseUp", false, true, QPoint(30, 12)},
    };
    for (const auto& c : cases) {
        platform::ManualDispatchClock clock;
        Row row(c.mouseUp);
        row.button.setEnabled(c.enabled);
        click(row.button, c.release);
        EXPECT_EQ(clock.waitingCount(), 0u) << c.name;
        advance(clock, 1);
        EXPECT_EQ(row.fired, 0) << c.name;
        EXPECT_FALSE(row.button.highlighted()) << c.name;
    }
}

// Tab from the line edit reaches the button only with full keyboard access. Space goes to
// whichever widget holds focus, so without access it lands on the field and the count stays at
// zero.
TEST(ExtensionButtonTest, SpaceFiresAtOnceOnlyWithFullKeyboardAccess)
{
    for (const bool fullKeyboardAccess : {false, true}) {
        platform::SystemFacts facts;
        facts.fullKeyboardAccess = fullKeyboardAccess;
        const platform::ScopedSystemOverride system(facts);
        QWidget window;
        auto* field = new QLineEdit(&window);
        auto* button = new ExtensionButton(&window);
        button->move(0, 40);
        int fired = 0;
        button->setAction([&fired] { ++fired; });
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QTest::keyClick(&window, Qt::Key_Tab);
        EXPECT_EQ(button->hasFocus(), fullKeyboardAccess);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(fired, fullKeyboardAccess ? 1 : 0) << fullKeyboardAccess;
    }
}

TEST(ExtensionButtonTest, ReturnAndEnterWorkAFocusedRowAsSpaceDoes)
{
    platform::SystemFacts facts;
    facts.fullKeyboardAccess = true;
    const platform::ScopedSystemOverride system(facts);
    QWidget window;
    auto* button = new ExtensionButton(&window);
    int fired = 0;
    button->setAction([&fired] { ++fired; });
    window.show();
    QApplication::setActiveWindow(&window);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier},
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const auto& c : cases) {
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        // Reset per key so each key must fire exactly once while focused, and the unfocused press
        // after it must leave the count at one.
        fired = 0;
        QTest::keyClick(button, c.key, c.modifiers);
        EXPECT_EQ(fired, 1) << c.key;
        // Without the focus the key is not the row's.
        button->clearFocus();
        QTest::keyClick(button, c.key, c.modifiers);
        EXPECT_EQ(fired, 1) << c.key;
    }
}

// An enabled row under the pointer swaps to its selected image, takes the highlight fill and the
// selected menu text colour; a disabled row keeps its plain image and no highlight. Leaving
// restores the plain image and a transparent layer in both cases.
TEST(ExtensionButtonTest, HoverHighlightsAnEnabledRowWithItsSelectedImage)
{
    for (const bool enabled : {true, false}) {
        Row row;
        row.button.setEnabled(enabled);
        EXPECT_EQ(row.button.displayedImage(), QStringLiteral("ext_block"));
        hover(row.button, true);
        EXPECT_EQ(row.button.highlighted(), enabled);
        EXPECT_EQ(row.button.displayedImage(),
                  enabled ? QStringLiteral("ext_block_selected") : QStringLiteral("ext_block"));
        if (enabled) {
            EXPECT_TRUE(
                qmtest::sameColor(qmtest::pixelAt(row.button, {100, 13}), highlightFill(), 2));
            EXPECT_EQ(row.button.nameTextField()->palette().color(QPalette::WindowText),
                      qm::systemColor(qm::SystemColor::selectedMenuItemText));
        }
        hover(row.button, false);
        EXPECT_FALSE(row.button.highlighted());
        EXPECT_EQ(row.button.displayedImage(), QStringLiteral("ext_block"));
        EXPECT_EQ(row.button.layer().backgroundColor.alpha(), 0);
    }
}

// After clear() the title uses the extension text colour, and disabling the row switches it to the
// disabled colour.
TEST(ExtensionButtonTest, TitleColourFollowsTheEnabledState)
{
    Row row;
    row.button.clear();
    EXPECT_EQ(row.button.nameTextField()->palette().color(QPalette::WindowText),
              qm::CustomColor::extensionTextColor());
    row.button.setEnabled(false);
    EXPECT_EQ(row.button.nameTextField()->palette().color(QPalette::WindowText),
              qm::CustomColor::disabledColor());
}

} // namespace
