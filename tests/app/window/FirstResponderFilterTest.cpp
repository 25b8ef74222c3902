/*
 * Checks two functions against hand-written expectations. The first, qm::refuseFocus, decides from
 * the role of the widget gaining focus, the role of the one holding it, and the crAdd and
 * renameProfile flags whether that focus change is refused. The second, qm::responderRole, names
 * the role a widget plays. It goes by the widget's exact class, or by a role given to it with
 * qm::setResponderRole, and otherwise gives an empty string.
 */
#include "app/window/FirstResponderFilter.h"

#include "app/controls/CustomSearchField.h"
#include "app/controls/CustomSwitch.h"
#include "app/controls/MenuButtonControl.h"

#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using qm::refuseFocus;

// Lets the table hold plain C strings; "" gives an empty role, which the table uses for no widget
// or a widget of no known role.
QString role(const char* name)
{
    return QString::fromLatin1(name);
}

TEST(FirstResponderFilterTest, TheRowsDecideInOrder)
{
    // One row per focus change. For example, NSTextField taking focus from ProfileTableView is
    // refused with both flags false, and allowed when either crAdd or renameProfile is true.
    // NSStackView taking focus from NSTextField stays refused even with both flags set.
    const struct {
        const char* newRole;
        const char* currentRole;
        bool crAdd;
        bool renameProfile;
        bool refused;
    } cases[] = {
        {"MenuButtonControl", "ProfileTableView", false, false, true},
        {"CustomSwitch", "ProfileTableView", false, false, true},
        {"CustomWindow", "ProfileTableView", false, false, true},
        {"CustomWindow", "NSTableView", false, false, true},
        {"CustomSearchField", "CustomSearchField", false, false, true},
        {"NSClipView", "ProfileTableView", false, false, true},
        {"CustomTableView", "ProfileTableView", false, false, true},
        {"CustomTableView", "NSTableView", false, false, true},
        {"NSTableView", "NSTableView", false, false, true},
        {"CRViewController", "ProfileTableView", false, false, true},
        {"NSStackView", "", false, false, true},
        {"NSStackView", "NSTextField", true, true, true},
        {"NSTextField", "ProfileTableView", false, false, true},
        {"NSTextField", "ProfileTableView", true, false, false},
        {"NSTextField", "ProfileTableView", false, true, false},
        // Any other change is the platform's.
        {"CustomSwitch", "NSTableView", false, false, false},
        {"MenuButtonControl", "CustomSearchField", false, false, false},
        {"NSTableView", "ProfileTableView", false, false, false},
        {"ProfileTableView", "NSTableView", false, false, false},
        {"CustomSearchField", "ProfileTableView", false, false, false},
        {"NSTextField", "NSTableView", false, false, false},
        {"", "ProfileTableView", false, false, false},
    };
    // EXPECT_EQ lets every row run after a failure; the streamed text names the failing row.
    for (const auto& c : cases) {
        EXPECT_EQ(refuseFocus(role(c.newRole), role(c.currentRole), c.crAdd, c.renameProfile),
                  c.refused)
            << c.newRole << " from " << c.currentRole << " crAdd " << c.crAdd << " rename "
            << c.renameProfile;
    }
}

// A switch of a kind of its own: the rule compares exact classes.
class SpecialSwitch final : public qm::CustomSwitch {
    Q_OBJECT
};

TEST(FirstResponderFilterTest, WidgetsPlayTheRoleOfTheirExactClassOrTheOneTheyAreGiven)
{
    qm::MenuButtonControl item;
    qm::CustomSwitch control;
    SpecialSwitch special;
    qm::CustomSearchField search;
    QLineEdit field;
    QTableView table;
    QTableView profiles;
    // profiles and table share the class QTableView, so only this assigned role makes profiles
    // answer "ProfileTableView" where table answers "NSTableView".
    qm::setResponderRole(&profiles, qm::responder_role::kProfileTableView);
    QWidget plain;

    EXPECT_EQ(qm::responderRole(&item), "MenuButtonControl");
    EXPECT_EQ(qm::responderRole(&control), "CustomSwitch");
    // A subclass of CustomSwitch gets no role, because the match is on the exact class and not on
    // inheritance.
    EXPECT_EQ(qm::responderRole(&special), "");
    EXPECT_EQ(qm::responderRole(&search), "CustomSearchField");
    EXPECT_EQ(qm::responderRole(&field), "NSTextField");
    EXPECT_EQ(qm::responderRole(&table), "NSTableView");
    EXPECT_EQ(qm::responderRole(&profiles), "ProfileTableView");
    EXPECT_EQ(qm::responderRole(&plain), "");
    // A null widget gives an empty role rather than failing.
    EXPECT_EQ(qm::responderRole(nullptr), "");
}

} // namespace

#include "FirstResponderFilterTest.moc"
