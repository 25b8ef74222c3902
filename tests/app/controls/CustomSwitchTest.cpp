/*
 * Checks the switch control through its public geometry, its drawing and its input: the static
 * knobRect layout for each checked, pressed and direction case, the colours it draws (read both
 * from accessors and from rendered pixels), which inputs toggle it and fire its action, its
 * accessibility checkbox role, and how a checked change is pushed through a property binding with
 * optional value transformers. CountingSwitch sizes the switch to 38 by 22 and counts action
 * calls, and FocusedSwitch puts one in an active window so keyboard events reach it. Appearance,
 * layout direction, system facts, control animations and the transformer registry are
 * process-wide, so each test sets them through a scoped guard or clears them before it ends.
 */
#include "app/controls/CustomSwitch.h"

#include "app/controls/ControlAnimations.h"
#include "app/controls/CustomColor.h"
#include "app/controls/SwitchAnimation.h"
#include "app/controls/SystemPalette.h"
#include "platform/System.h"
#include "support/qt/QtTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qm::CustomSwitch;

// A 38 x 22 switch with an action that counts.
struct CountingSwitch {
    CountingSwitch()
    {
        // Every geometry expectation below is worked from 38 by 22; the knob's height of 18 is 22
        // less 2 at top and bottom.
        control.resize(38, 22);
        // The lambda keeps this, so the counter it bumps is the member of this same object.
        control.setAction([this] { ++actions; });
    }
    CustomSwitch control;
    // Starts at zero; tests compare it with how many toggles should have fired the action.
    int actions = 0;
};

// A counting switch in a shown, active window, holding the focus.
struct FocusedSwitch {
    // The switch is parented before the window is shown so that it is shown with it, and focus is
    // set only after the window is made active, so that key events sent by the tests reach the
    // switch.
    FocusedSwitch()
    {
        s.control.setParent(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        s.control.setFocus();
    }
    QWidget window;
    // Declared after window so it is destroyed first; the switch then leaves its parent before the
    // window would delete its children.
    CountingSwitch s;
};

// Sets the application-wide layout direction for its own lifetime and puts back the one it found,
// so a right-to-left test leaves later tests in the earlier direction.
class ScopedLayoutDirection {
public:
    explicit ScopedLayoutDirection(Qt::LayoutDirection direction)
        : m_previous(QGuiApplication::layoutDirection())
    {
        QGuiApplication::setLayoutDirection(direction);
    }
    ~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(m_previous); }

private:
    Qt::LayoutDirection m_previous;
};

// Only the keyboard-access flag and the major version are set, with minor and patch zero; every
// other field keeps its default. The result is passed to ScopedSystemOverride.
platform::SystemFacts factsWith(bool fullKeyboardAccess, int majorVersion = 14)
{
    platform::SystemFacts facts;
    facts.fullKeyboardAccess = fullKeyboardAccess;
    facts.operatingSystemVersion = {majorVersion, 0, 0};
    return facts;
}

// The knob is inset 2 on every side and is 18 high. Its width is 34 divided by one factor at rest
// and by a smaller one while pressed, so pressing widens it. Checked and left-to-right puts it at
// the right end: at rest x = 38 - 21.01 - 2 = 14.99, pressed 38 - 24.64 - 2 = 11.36. Right-to-left
// swaps the sides, so checked sits at x = 2 and unchecked at the right.
TEST(CustomSwitchTest, KnobGeometryByStateAndDirection)
{
    const double rest = 34 / 1.6180340051651;
    const double pressed = 34 / 1.38;
    const struct {
        bool checked;
        bool active;
        bool rightToLeft;
        double x;
        double width;
    } cases[] = {
        {false, false, false, 2, rest},   {true, false, false, 38 - rest - 2, rest},
        {false, true, false, 2, pressed}, {true, true, false, 38 - pressed - 2, pressed},
        {true, false, true, 2, rest},     {false, false, true, 38 - rest - 2, rest},
        {true, true, true, 2, pressed},   {false, true, true, 38 - pressed - 2, pressed},
    };
    for (const auto& c : cases) {
        // knobRect is static, so the whole table runs without showing any widget.
        const QRectF knob = CustomSwitch::knobRect({38, 22}, c.checked, c.active, c.rightToLeft);
        EXPECT_NEAR(knob.x(), c.x, 1e-9) << c.checked << c.active << c.rightToLeft;
        EXPECT_NEAR(knob.width(), c.width, 1e-9);
        EXPECT_DOUBLE_EQ(knob.y(), 2);
        EXPECT_DOUBLE_EQ(knob.height(), 18);
    }
    // Pins both widths as plain numbers, so a change to either factor fails here even if the table
    // is edited to match it.
    EXPECT_NEAR(rest, 21.01, 0.01);
    EXPECT_NEAR(pressed, 24.64, 0.01);
}

// Here the direction comes from the application rather than an argument, and both the laid-out
// rect and the drawn rect follow it. With the knob spanning x from 2 to about 23, the pixel at x =
// 32 lies in the accent track at the right.
TEST(CustomSwitchTest, RightToLeftApplicationPutsAnOnKnobAtTheLeft)
{
    const ScopedLayoutDirection rightToLeft(Qt::RightToLeft);
    CountingSwitch s;
    s.control.setChecked(true);
    EXPECT_DOUBLE_EQ(s.control.rectForKnob().x(), 2);
    EXPECT_DOUBLE_EQ(s.control.drawnKnobRect().x(), 2);
    // The track shows at the right, where the knob is not.
    EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(s.control, {32, 11}),
                                  qm::systemColor(qm::SystemColor::controlAccent), 2));
}

// Major version 10 gets the fixed on-colour, while 11 and 14 get the system accent, in both
// appearances. The pixel at (6, 11) lies left of a checked knob, which starts at x = 14.99, so it
// shows the track fill.
TEST(CustomSwitchTest, OnTrackTakesTheAccentFromMacOS11AndTheGreenBefore)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        for (const int major : {10, 11, 14}) {
            const platform::ScopedSystemOverride system(factsWith(false, major));
            CountingSwitch s;
            s.control.setChecked(true);
            const QColor expected = major >= 11 ? qm::systemColor(qm::SystemColor::controlAccent)
                                                : qm::CustomColor::onSwitchBackgroundColor();
            EXPECT_EQ(s.control.drawnTrackFill(), expected) << major << dark;
            EXPECT_EQ(s.control.drawnTrackBorder(), expected) << major << dark;
            EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(s.control, {6, 11}), expected, 2))
                << major << dark;
        }
    }
}

// Unchecked, the fill is fully transparent and only the border has colour. The knob spans x from 2
// to about 23, so (26, 1) is on the top border to its right; a tolerance of 3 allows for
// antialiasing.
TEST(CustomSwitchTest, OffTrackHasAClearFillAndTheOffBorder)
{
    for (const bool dark : {false, true}) {
        const qmtest::ScopedAppearance appearance(dark);
        CountingSwitch s;
        EXPECT_EQ(s.control.drawnTrackFill().alpha(), 0);
        EXPECT_EQ(s.control.drawnTrackBorder(), qm::CustomColor::offSwitchBorderColor());
        // The border's middle, at the top edge beside the knob.
        EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(s.control, {26, 1}),
                                      qm::CustomColor::offSwitchBorderColor(), 3))
            << dark;
    }
}

// A focused switch is used so that the space key would have reached it had it been enabled. Each
// of the three ways in (mouse, space, accessibility toggle) must leave it unchecked with no action
// fired, and enabling it again restores full opacity.
TEST(CustomSwitchTest, DisabledSwitchIsHalfOpaqueAndRefusesMouseSpaceAndAccessibility)
{
    FocusedSwitch focused;
    CountingSwitch& s = focused.s;
    s.control.setEnabled(false);
    EXPECT_DOUBLE_EQ(s.control.drawnOpacity(), 0.5);

    QTest::mouseClick(&s.control, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(&s.control, Qt::Key_Space);
    auto* accessible = QAccessible::queryAccessibleInterface(&s.control);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(s.control.checked());
    EXPECT_EQ(s.actions, 0);

    s.control.setEnabled(true);
    EXPECT_DOUBLE_EQ(s.control.drawnOpacity(), 1.0);
}

// The press at (10, 11) widens the knob to its pressed width when an action is set. Releasing
// inside toggles, fires once and returns the knob to its rest width. Releasing at x = 60, outside
// the 38-wide switch, neither toggles nor fires and leaves the switch active with the wide knob.
// Without an action, nothing toggles.
TEST(CustomSwitchTest, WhenTheMouseActs)
{
    const struct {
        const char* name;
        bool withAction;
        QPoint release;
        bool toggled;
        bool stretched;
    } cases[] = {
        {"released inside", true, {30, 11}, true, false},
        {"released outside", true, {60, 11}, false, true},
        {"no action", false, {30, 11}, false, false},
    };
    for (const auto& c : cases) {
        CustomSwitch control;
        control.resize(38, 22);
        int actions = 0;
        if (c.withAction) {
            control.setAction([&actions] { ++actions; });
        }
        QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(10, 11));
        if (c.withAction) {
            EXPECT_TRUE(control.isActive()) << c.name;
            EXPECT_NEAR(control.drawnKnobRect().width(), 34 / 1.38, 1e-9) << c.name;
        }
        QTest::mouseRelease(&control, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(control.checked(), c.toggled) << c.name;
        EXPECT_EQ(actions, c.toggled ? 1 : 0) << c.name;
        EXPECT_EQ(control.isActive(), c.stretched) << c.name;
        EXPECT_NEAR(control.drawnKnobRect().width(), 34 / (c.stretched ? 1.38 : 1.6180340051651),
                    1e-9)
            << c.name;
    }
}

// Space toggles and fires once; another key such as A changes nothing.
TEST(CustomSwitchTest, SpaceBarToggles)
{
    FocusedSwitch focused;
    CountingSwitch& s = focused.s;
    // Guards the premise: without focus the key clicks would go elsewhere and the test would show
    // nothing.
    ASSERT_TRUE(s.control.hasFocus());
    QTest::keyClick(&s.control, Qt::Key_Space);
    EXPECT_TRUE(s.control.checked());
    EXPECT_EQ(s.actions, 1);
    QTest::keyClick(&s.control, Qt::Key_A);
    EXPECT_TRUE(s.control.checked());
    EXPECT_EQ(s.actions, 1);
}

// With the fact overridden before the switch is built, StrongFocus lets Tab from the line edit
// land on the switch, and ClickFocus makes Tab pass it by.
TEST(CustomSwitchTest, TabReachesTheSwitchOnlyWithFullKeyboardAccess)
{
    for (const bool fullKeyboardAccess : {false, true}) {
        const platform::ScopedSystemOverride system(factsWith(fullKeyboardAccess));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit;
        auto* control = new CustomSwitch;
        layout->addWidget(field);
        layout->addWidget(control);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(control->hasFocus(), fullKeyboardAccess) << fullKeyboardAccess;
        EXPECT_EQ(control->focusPolicy(), fullKeyboardAccess ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// The switch reports itself as a checkbox whose value is given both as the text 0 or 1 and through
// a value interface. The toggle action fires the action once and updates the value text and the
// checked state.
TEST(CustomSwitchTest, AccessibilityShowsACheckBoxWithANumberAndToggles)
{
    CountingSwitch s;
    s.control.setAccessibleName(QStringLiteral("Block Ads"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&s.control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Block Ads"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("0"));
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 0);

    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(s.control.checked());
    EXPECT_EQ(s.actions, 1);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("1"));
    EXPECT_TRUE(accessible->state().checked);
}

// A model object with a "checked" property, and a transformer that inverts.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(QObject* child MEMBER child)
public:
    // The property the bindings write; each case sets its starting value.
    bool enabled = false;
    // Lets a key path such as child.enabled step from one Model to another; left null where no
    // path goes through it.
    QObject* child = nullptr;
};

// Reversing flips a bool, and the constructor flag decides whether reversing is allowed at all.
class Inverting final : public qm::ValueTransformer {
public:
    explicit Inverting(bool reverse)
        : m_reverse(reverse)
    {
    }
    bool allowsReverseTransformation() const override { return m_reverse; }
    QVariant reverseTransformedValue(const QVariant& value) const override
    {
        return !value.toBool();
    }

private:
    bool m_reverse;
};

// A binding whose transformer allows reversing pushes the reverse-transformed value, so checking
// pushes false. With no transformer, with one that refuses reversing, or with a name that is not
// registered, true is pushed as it is. model.enabled starts at the opposite of the expected value,
// so each case shows that the push happened.
TEST(CustomSwitchTest, ANewValueIsPushedToTheCheckedBinding)
{
    // The transformer registry is global, so this entry is removed at the end and later tests
    // cannot resolve the name.
    qm::setValueTransformerForName(QStringLiteral("Inverting"), std::make_shared<Inverting>(true));
    const struct {
        const char* name;
        std::shared_ptr<qm::ValueTransformer> transformer;
        QString transformerName;
        bool pushed;
    } cases[] = {
        {"plain", nullptr, {}, true},
        {"reversible transformer", std::make_shared<Inverting>(true), {}, false},
        {"transformer without reverse", std::make_shared<Inverting>(false), {}, true},
        {"transformer by name", nullptr, QStringLiteral("Inverting"), false},
        {"unknown name", nullptr, QStringLiteral("Missing"), true},
    };
    for (const auto& c : cases) {
        Model model;
        model.enabled = !c.pushed;
        CountingSwitch s;
        s.control.setCheckedBinding(
            qm::ValueBinding{&model, QStringLiteral("enabled"), c.transformer, c.transformerName});
        s.control.setChecked(true);
        EXPECT_EQ(model.enabled, c.pushed) << c.name;
    }
    // Clears the global registration made above.
    qm::setValueTransformerForName(QStringLiteral("Inverting"), nullptr);
}

// The switch starts unchecked, so setChecked(false) is no change and must not write to the model,
// which was set to true behind the binding's back. The active state set just before must still be
// drawn, which the pressed knob width shows.
TEST(CustomSwitchTest, TheSameValuePushesNothingButStillRedraws)
{
    Model model;
    CountingSwitch s;
    s.control.setCheckedBinding(qm::ValueBinding{&model, QStringLiteral("enabled"), {}, {}});
    model.enabled = true;
    s.control.setActive(true);
    s.control.setChecked(false);
    EXPECT_TRUE(model.enabled);
    EXPECT_NEAR(s.control.drawnKnobRect().width(), 34 / 1.38, 1e-9);
}

// The dotted path is resolved through parent.child, so only the child's property changes.
TEST(CustomSwitchTest, BindingFollowsAKeyPathThroughObjects)
{
    Model parent;
    Model child;
    parent.child = &child;
    CountingSwitch s;
    s.control.setCheckedBinding(qm::ValueBinding{&parent, QStringLiteral("child.enabled"), {}, {}});
    s.control.setChecked(true);
    EXPECT_TRUE(child.enabled);
    EXPECT_FALSE(parent.enabled);
}

// Control animations are a global switch and are turned back off at the end. Right after
// setChecked the drawn knob still matches the old rect. The polled condition waits until it
// matches the laid-out rect, checks on every poll that the blended colours stay valid, and the
// fill ends at the accent.
TEST(CustomSwitchTest, AnimationStartsFromTheDrawnKnobAndSettlesOnTheNewSide)
{
    qm::setControlAnimationsEnabled(true);
    CountingSwitch s;
    const QRectF off = s.control.drawnKnobRect();
    s.control.setChecked(true);
    EXPECT_EQ(s.control.drawnKnobRect(), off);
    bool coloursValid = true;
    EXPECT_TRUE(qmtest::waitUntil([&] {
        coloursValid = coloursValid && s.control.drawnTrackFill().isValid() &&
                       s.control.drawnTrackBorder().isValid();
        return s.control.drawnKnobRect() == s.control.rectForKnob();
    }));
    EXPECT_TRUE(coloursValid);
    EXPECT_EQ(s.control.drawnTrackFill(), qm::systemColor(qm::SystemColor::controlAccent));
    qm::setControlAnimationsEnabled(false);
}

// The curve ends at 1 but passes above it on the way, so frames can overshoot. Colour blending
// keeps progress within 0 to 1: 1.06 gives the accent, -0.1 gives clear and 0.5 gives alpha 128.
// Rect interpolation does not limit progress: at 1.1 the x is 2 + (15 - 2) * 1.1 = 16.3, past the
// end.
TEST(CustomSwitchTest, TheTimingCurveOvershootsTheFrameButNotTheColours)
{
    const QEasingCurve curve = qm::switchTimingCurve();
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
    EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-9);
    EXPECT_GT(curve.valueForProgress(0.5), 1.0);

    const QColor accent(0, 122, 255);
    const QColor clear(0, 0, 0, 0);
    const struct {
        double progress;
        QColor expected;
    } cases[] = {
        {0, clear}, {1, accent}, {1.06, accent}, {-0.1, clear}, {0.5, QColor(0, 122, 255, 128)},
    };
    for (const auto& c : cases) {
        const QColor blended = qm::blendedColor(clear, accent, c.progress);
        EXPECT_TRUE(blended.isValid()) << c.progress;
        EXPECT_TRUE(qmtest::sameColor(blended, c.expected)) << c.progress;
    }
    const QRectF off(2, 2, 21, 18);
    const QRectF on(15, 2, 21, 18);
    EXPECT_DOUBLE_EQ(qm::interpolatedRect(off, on, 1.1).x(), 16.3);
}

// Even with animations on, a resize puts the drawn knob at the new size's laid-out rect at once
// rather than animating to it; the switch is shown so that the resize is delivered.
TEST(CustomSwitchTest, FrameChangesLayTheKnobOutAtOnce)
{
    qm::setControlAnimationsEnabled(true);
    CountingSwitch s;
    s.control.show();
    s.control.setChecked(true);
    s.control.resize(50, 30);
    EXPECT_EQ(s.control.drawnKnobRect(), CustomSwitch::knobRect({50, 30}, true, false, false));
    qm::setControlAnimationsEnabled(false);
}

} // namespace

#include "CustomSwitchTest.moc"
