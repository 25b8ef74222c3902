// How the rule form shows the way a rule applies to its websites.

#include "app/rules-editor/AppliesToSection.h"

#include "support/qt/QtTestSupport.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

using qm::BlockerDomainType;

// Tests the rule form's section that shows which websites a rule applies to, driving it only
// through its popup combo box, found by its object name. Each type maps to a fixed item: specified
// websites is 0, except websites is 1 and all websites is 2. A pattern type shows on its scope's
// item and survives that item being activated again, but moving to another item and back gives the
// plain type. Item 2 can be greyed out, and domainTypeChosen fires only on an activation, never on
// showDomainType. Qt emits activated only for user input, so the tests emit it by hand to act as
// the user.
QComboBox& popup(const qm::AppliesToSection& section)
{
    return *section.findChild<QComboBox*>(QStringLiteral("domainFilterPopupButton"));
}

TEST(AppliesToSectionTest, EachChoosableTypeHasItsItem)
{
    const struct {
        BlockerDomainType type;
        int index;
    } cases[] = {
        {BlockerDomainType::specifiedWebsites, 0},
        {BlockerDomainType::exceptWebsites, 1},
        {BlockerDomainType::allWebsites, 2},
    };
    qm::AppliesToSection section;
    for (const auto& c : cases) {
        section.showDomainType(c.type);
        EXPECT_EQ(popup(section).currentIndex(), c.index);
        EXPECT_EQ(section.chosenDomainType(), c.type);
    }
    // A list's website patterns show on the item of their scope and keep
    // their type until another item is chosen.
    const struct {
        BlockerDomainType type;
        int index;
        int otherIndex;
        BlockerDomainType other;
    } patterns[] = {
        {BlockerDomainType::specifiedPatterns, 0, 1, BlockerDomainType::exceptWebsites},
        {BlockerDomainType::exceptPatterns, 1, 0, BlockerDomainType::specifiedWebsites},
    };
    for (const auto& c : patterns) {
        section.showDomainType(c.type);
        EXPECT_EQ(popup(section).currentIndex(), c.index);
        EXPECT_EQ(section.chosenDomainType(), c.type);
        emit popup(section).activated(c.index);
        EXPECT_EQ(section.chosenDomainType(), c.type) << "the same item again";
        // setCurrentIndex alone emits no activated signal, so the test moves the index and then
        // emits activated to match what a user's click does.
        popup(section).setCurrentIndex(c.otherIndex);
        emit popup(section).activated(c.otherIndex);
        EXPECT_EQ(section.chosenDomainType(), c.other);
        popup(section).setCurrentIndex(c.index);
        emit popup(section).activated(c.index);
        EXPECT_EQ(popup(section).currentIndex(), c.index);
        // Coming back to index 0 or 1 now gives specifiedWebsites or exceptWebsites, not the
        // pattern type it started with.
        EXPECT_NE(section.chosenDomainType(), c.type) << "a chosen item gives its own type";
    }
}

TEST(AppliesToSectionTest, AllWebsitesCanBeWithheldAndAChoiceIsReported)
{
    qm::AppliesToSection section;
    QSignalSpy chosen(&section, &qm::AppliesToSection::domainTypeChosen);
    // The cast assumes the popup's model is a QStandardItemModel, and item 2 is the all-websites
    // entry from the first test.
    const auto* items = qobject_cast<QStandardItemModel*>(popup(section).model());
    section.setAllWebsitesEnabled(false);
    EXPECT_FALSE(items->item(2)->isEnabled());
    section.setAllWebsitesEnabled(true);
    EXPECT_TRUE(items->item(2)->isEnabled());

    section.showDomainType(BlockerDomainType::exceptWebsites);
    // showDomainType only sets the display, so nothing is counted until the emitted activation
    // below.
    EXPECT_EQ(chosen.count(), 0) << "only the user's choice";
    emit popup(section).activated(0);
    EXPECT_EQ(chosen.count(), 1);
}

} // namespace
