/*
 * Tests the text controls: wrapping fields whose maximum layout width follows widths held by the
 * hub, link fields that open their URL through the hub, hover fields that tell a delegate when the
 * pointer enters, search fields and the table view's focus policy. Opened URLs are read back from
 * hub.access().openedURLs, so each case makes its own ScopedHubAccess and expects only its own URL
 * there. Most checks go through sizeHint, cursor shape, focus or sent Qt events rather than
 * painting.
 */
#include "app/controls/CustomHoverTextField.h"
#include "app/controls/CustomLinkTextField.h"
#include "app/controls/CustomSearchField.h"
#include "app/controls/CustomTableView.h"
#include "app/controls/CustomTextField.h"
#include "platform/System.h"
#include "support/qt/QtTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Long enough to wrap at every tested width, so the field's sizeHint width follows the wrap width
// rather than the length of the text.
const QString kLongText = QStringLiteral(
    "Removes text-based advertisements and the frames of blocked advertisements, and goes on "
    "long enough to need far more than one line at any width the window can have.");

TEST(TextFieldsTest, WideningTheWindowWidensTheWrapping)
{
    qmtest::ScopedHubAccess hub;
    qm::CustomTextField detail(kLongText);
    qm::CustomDetailTextField customRule(kLongText);
    // The lines break within the width, the longest close to it.
    const auto wrapsWithin = [](const QLabel& field, int width) {
        const int hinted = field.sizeHint().width();
        return hinted <= width && hinted > width - 100;
    };
    // The starting widths differ by class: 610 for the plain field and 310 for the detail field.
    EXPECT_DOUBLE_EQ(detail.preferredMaxLayoutWidth(), 610);
    EXPECT_DOUBLE_EQ(customRule.preferredMaxLayoutWidth(), 310);
    EXPECT_TRUE(wrapsWithin(detail, 610)) << detail.sizeHint().width();
    EXPECT_TRUE(wrapsWithin(customRule, 310)) << customRule.sizeHint().width();
    const int tallAtStart = customRule.sizeHint().height();

    // Both hub widths grow by 100, and hub.changed() must carry the new 710 and 410 to fields that
    // already exist.
    hub.access().detailWidth += 100;
    hub.access().customRuleWidth += 100;
    hub.changed();
    EXPECT_DOUBLE_EQ(detail.preferredMaxLayoutWidth(), 710);
    EXPECT_DOUBLE_EQ(customRule.preferredMaxLayoutWidth(), 410);
    EXPECT_TRUE(wrapsWithin(detail, 710) && detail.sizeHint().width() > 610)
        << detail.sizeHint().width();
    EXPECT_TRUE(wrapsWithin(customRule, 410) && customRule.sizeHint().width() > 310)
        << customRule.sizeHint().width();
    // Wrapping at 410 instead of 310 gives fewer lines, so the height must fall.
    EXPECT_LT(customRule.sizeHint().height(), tallAtStart);
    EXPECT_TRUE(detail.wordWrap());
}

TEST(TextFieldsTest, AShortTextKeepsItsOwnWidth)
{
    const qm::CustomTextField field(QStringLiteral("Block Ads"));
    EXPECT_LT(field.sizeHint().width(), 200);
    // A short text stays on one line, so the hint is one font line high and much narrower than the
    // wrap width.
    EXPECT_EQ(field.sizeHint().height(), field.fontMetrics().height());
}

// With no ScopedHubAccess the fields keep the starting widths of 610 and 310.
TEST(TextFieldsTest, WithoutAHubTheStartingWidthsHold)
{
    const qm::CustomTextField detail(kLongText);
    const qm::CustomDetailTextField customRule(kLongText);
    EXPECT_DOUBLE_EQ(detail.preferredMaxLayoutWidth(), 610);
    EXPECT_DOUBLE_EQ(customRule.preferredMaxLayoutWidth(), 310);
}

TEST(TextFieldsTest, ALinkOpensOnAReleaseInsideAndSelectsNothing)
{
    const struct {
        QPoint release;
        bool opens;
    } cases[] = {{{5, 5}, true}, {{400, 5}, false}};
    for (const auto& c : cases) {
        qmtest::ScopedHubAccess hub;
        qm::CustomLinkTextField link(QStringLiteral("Contact Us"));
        link.setUrl(QStringLiteral("https://example.com/contact"));
        link.resize(120, 20);
        QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&link, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(hub.access().openedURLs,
                  c.opens ? std::vector<std::string>{"https://example.com/contact"}
                          : std::vector<std::string>{});
        EXPECT_FALSE(link.hasSelectedText());
        EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST(TextFieldsTest, TabReachesALinkAndTheKeysAndAScreenReaderOpenIt)
{
    // Three ways to open the link: the Space key, the Return key, and the accessibility press
    // action on an interface whose role is Link and whose name is the field's text.
    const std::function<void(qm::CustomLinkTextField&)> ways[] = {
        [](qm::CustomLinkTextField& link) { QTest::keyClick(&link, Qt::Key_Space); },
        [](qm::CustomLinkTextField& link) { QTest::keyClick(&link, Qt::Key_Return); },
        [](qm::CustomLinkTextField& link) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&link);
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->role(), QAccessible::Link);
            EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Contact"));
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        },
    };
    for (const auto& way : ways) {
        qmtest::ScopedHubAccess hub;
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* link = new qm::CustomLinkTextField(QStringLiteral("Contact"), &window);
        link->setUrl(QStringLiteral("https://example.com/contact"));
        link->move(0, 40);
        window.show();
        // The window is made active so that focus and the Tab key reach its widgets; Tab from the
        // line edit must land on the link, so the link is in the tab chain.
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(link->hasFocus());
        way(*link);
        EXPECT_EQ(hub.access().openedURLs, std::vector<std::string>{"https://example.com/contact"});
    }
}

// A defined link shows the hand cursor like a real link, yet a click opens no URL.
TEST(TextFieldsTest, ADefinedLinkShowsTheHandAndOpensNothing)
{
    qmtest::ScopedHubAccess hub;
    qm::CustomLinkDefinedTextField field(QStringLiteral("websites"));
    field.resize(100, 20);
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(hub.access().openedURLs.empty());
    EXPECT_EQ(field.cursor().shape(), Qt::PointingHandCursor);
}

// Counts mouseDidEnter calls so the tests can tell whether the field reached this delegate.
class HoverDelegate : public QObject, public qm::CustomHoverTextFieldProtocol {
public:
    void mouseDidEnter() override { ++entered; }
    int entered = 0;
};

TEST(TextFieldsTest, AHoverFieldTellsALiveDelegateOnly)
{
    // The first enter is sent with no delegate set, and it must pass without effect.
    qm::CustomHoverTextField field(QStringLiteral("12 rules"));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&field, &enter);

    auto delegate = std::make_unique<HoverDelegate>();
    field.setHoverDelegate(delegate.get());
    QApplication::sendEvent(&field, &enter);
    EXPECT_EQ(delegate->entered, 1);

    // A plain QObject lacks the protocol, so it gets nothing, and the earlier delegate is no
    // longer called: the count stays 1.
    QObject other;
    field.setHoverDelegate(&other);
    QApplication::sendEvent(&field, &enter);
    EXPECT_EQ(delegate->entered, 1);

    field.setHoverDelegate(delegate.get());
    // Once the delegate is destroyed, hoverDelegate() must read null, and the enter sent
    // afterwards must not reach the freed object.
    delegate.reset();
    EXPECT_EQ(field.hoverDelegate(), nullptr);
    QApplication::sendEvent(&field, &enter);
}

TEST(TextFieldsTest, AHoverFieldUncoveredUnderAStillPointerTellsNothing)
{
    qm::CustomHoverTextField field(QStringLiteral("12 rules"));
    HoverDelegate delegate;
    field.setHoverDelegate(&delegate);
    // The third point of QEnterEvent is the global position, which the field compares with where
    // the pointer stood when it left.
    const auto enterAt = [&field](QPoint global) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(global));
        QApplication::sendEvent(&field, &enter);
    };
    // The real cursor is moved before Leave is sent, so the field sees the pointer's position at
    // the moment of leaving.
    const auto leaveWithPointerAt = [&field](QPoint global) {
        QCursor::setPos(global);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&field, &leave);
    };

    enterAt({40, 40});
    EXPECT_EQ(delegate.entered, 1);
    // A popup opened over the label and closed again; the pointer stayed.
    leaveWithPointerAt({40, 40});
    // Left and entered again at (40, 40) with the pointer unmoved, so the count must stay 1.
    enterAt({40, 40});
    EXPECT_EQ(delegate.entered, 1);
    // The pointer went out and came back in.
    leaveWithPointerAt({400, 400});
    // Left at (400, 400) and entered at (41, 40), so this enter counts, giving 2.
    enterAt({41, 40});
    EXPECT_EQ(delegate.entered, 2);
}

TEST(TextFieldsTest, SearchFieldsAreRecognisedByTheirClass)
{
    qm::CustomSearchField search;
    QLineEdit plain;
    // qobject_cast must recover the subclass from a QLineEdit pointer through the meta-object,
    // while a plain QLineEdit gives null.
    EXPECT_NE(qobject_cast<qm::CustomSearchField*>(static_cast<QLineEdit*>(&search)), nullptr);
    EXPECT_EQ(qobject_cast<qm::CustomSearchField*>(&plain), nullptr);
    EXPECT_TRUE(search.isClearButtonEnabled());
}

TEST(TextFieldsTest, TablesJoinTabNavigationOnlyWithFullKeyboardAccess)
{
    // The system override is in place before the table is built; full keyboard access gives
    // StrongFocus, so Tab reaches the table, and without it ClickFocus.
    for (const bool fullKeyboardAccess : {false, true}) {
        platform::SystemFacts facts;
        facts.fullKeyboardAccess = fullKeyboardAccess;
        const platform::ScopedSystemOverride system(facts);
        const qm::CustomTableView table;
        EXPECT_EQ(table.focusPolicy(), fullKeyboardAccess ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

} // namespace
