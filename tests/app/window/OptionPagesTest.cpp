/*
 * Tests the three option pages of the detail pane: their titles, switch rows and themed views,
 * their colours after an appearance change, and what flipping a switch does to the selected
 * profile, the stored profile, the compiled rule rows and the switch's texts. The fixture opens
 * the window once; page maps a kind to its view controller, control finds a switch by the outlet
 * name an OptionSwitch records, and valueOf reads the profile field through the OptionSwitch's
 * member pointer. A flip is a left click, so it goes through the switch's own handler as a user's
 * click would. The cases walk the option table, whose entries follow the pages' rows in order.
 */
#include "WindowTestSupport.h"
#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomSwitch.h"
#include "app/controls/CustomView.h"
#include "app/controls/ThemedViews.h"
#include "app/window/DetailViewController.h"
#include "app/window/OptionPage.h"
#include "app/window/OptionSwitches.h"
#include "storage/SWProfileDatabase.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qm::OptionPage;
using qm::OptionPageKind;
using qm::OptionSwitch;
using qmtest::NotificationRecorder;
using qmtest::waitUntil;

class OptionPagesTest : public qmtest::WindowTest {
protected:
    OptionPagesTest() { openWindow(); }

    OptionPage& page(OptionPageKind kind)
    {
        // adsAndTrackers breaks out to the return below, so any kind not matched by a case also
        // gets the ads and trackers page.
        switch (kind) {
        case OptionPageKind::annoyances:
            return *detail().smViewController();
        case OptionPageKind::webResources:
            return *detail().wrViewController();
        case OptionPageKind::adsAndTrackers:
            break;
        }
        return *detail().atViewController();
    }

    qm::CustomSwitch& control(const OptionSwitch& option)
    {
        return *page(option.page).switchNamed(QString::fromLatin1(option.switchOutlet));
    }

    void flip(const OptionSwitch& option) { QTest::mouseClick(&control(option), Qt::LeftButton); }

    static std::int64_t valueOf(const qm::BlockerProfilePtr& profile, const OptionSwitch& option)
    {
        // option.value is a pointer to a BlockerProfile member function returning the field; it is
        // called on the dereferenced profile.
        return ((*profile).*(option.value))();
    }

    static std::int64_t compiledRows(const std::string& blockerProfileID)
    {
        // Gives -1 when getProfileRulesCount has no value, which no check here expects.
        return qm::SWProfileDatabase(blockerProfileID).getProfileRulesCount().value_or(-1);
    }
};

TEST_F(OptionPagesTest, PagesShowTheirTitleAndEverySwitchWithItsTexts)
{
    const struct {
        OptionPageKind kind;
        const char* title;
        // Given in the page's own points; the font's pointSizeF is three quarters of it, so 17
        // becomes 12.75 and 16 becomes 12.
        double titlePoints;
        std::vector<const char*> names;
        const char* view;
    } cases[] = {
        {OptionPageKind::adsAndTrackers,
         "Ads and Trackers",
         17,
         {"Block Ads", "Hide Ads", "Block Trackers"},
         "qm::ATView"},
        {OptionPageKind::annoyances,
         "Annoyances",
         16,
         {"Block Social Widgets", "Hide Social Widgets", "Block Privacy Banners",
          "Hide Privacy Banners"},
         "qm::SMView"},
        {OptionPageKind::webResources,
         "Web Resources",
         16,
         {"Block SVG", "Block Images", "Block Media", "Block Scripts", "Block Style Sheets"},
         "qm::WRView"},
    };
    for (const auto& c : cases) {
        auto& shown = page(c.kind);
        EXPECT_EQ(shown.kind(), c.kind);
        // The page stands in its kind's themed view.
        const auto* view = shown.findChild<qm::OptionView*>();
        ASSERT_NE(view, nullptr) << c.title;
        // The class name pins the concrete themed view each kind must use.
        EXPECT_STREQ(view->metaObject()->className(), c.view);
        EXPECT_EQ(shown.titleTextField()->text(), QString::fromLatin1(c.title));
        EXPECT_DOUBLE_EQ(shown.titleTextField()->font().pointSizeF(), c.titlePoints * 0.75);
        ASSERT_EQ(shown.rows().size(), c.names.size()) << c.title;
        for (std::size_t index = 0; index < c.names.size(); ++index) {
            const auto& row = shown.rows()[index];
            EXPECT_EQ(row.nameTextField->text(), QString::fromLatin1(c.names[index]));
            // Descriptions come from the option table itself, so only the names are spelled out
            // here.
            EXPECT_EQ(row.descriptionTextField->text(),
                      QString::fromLatin1(row.option->description));
            EXPECT_EQ(row.control->objectName(), QString::fromLatin1(row.option->switchOutlet));
        }
    }
}

// Each switch stores its field in the selected profile and has exactly its
// family compiled when on, and removed when off.
TEST_F(OptionPagesTest, PagesBuiltInOneAppearanceTakeTheColoursOfTheNext)
{
    // The desktop's answer comes after the window is built.
    const qmtest::ScopedAppearance light(false);
    for (const bool dark : {true, false}) {
        // The appearance changes after the pages exist, dark first and then light, so each pass
        // checks pages that were built under the other appearance.
        qm::ApplicationAppearance::instance().apply(dark);
        for (const auto kind : {OptionPageKind::adsAndTrackers, OptionPageKind::annoyances,
                                OptionPageKind::webResources}) {
            auto& shown = page(kind);
            // Resizing gives the page a known height, so the pixel two points above its bottom
            // lies inside it.
            shown.resize(400, 600);
            const auto name = shown.titleTextField()->text();
            EXPECT_EQ(shown.layerBackgroundColor(), qm::CustomColor::backgroundColor()) << name;
            // The pixel is read from the rendered page, so a background painted in the old colour
            // fails even when the property is right.
            EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(shown, {2, shown.height() - 2}),
                                          qm::CustomColor::backgroundColor()))
                << name << (dark ? " dark" : " light");
            EXPECT_EQ(qm::textColor(shown.titleTextField()),
                      qm::CustomColor::currentTitleLabelColor())
                << name;
        }
    }
}

TEST_F(OptionPagesTest, EachSwitchSavesItsFieldAndRecompilesItsFamily)
{
    const auto other = selectOtherProfile();
    const std::string id = *other->blockerProfileID();
    NotificationRecorder updates({"profileUpdate"});
    for (const auto& option : qm::optionSwitches()) {
        SCOPED_TRACE(option.switchOutlet);
        flip(option);
        ASSERT_TRUE(control(option).checked());
        EXPECT_EQ(valueOf(hub().selectedProfile(), option), 1);
        EXPECT_EQ(valueOf(storedProfile(id), option), 1);
        // Rows are counted only after the rule jobs end, so the count does not read a database
        // still being compiled.
        ASSERT_TRUE(waitForRuleJobs());
        // Only this family is on: its rows are all the profile holds.
        EXPECT_EQ(compiledRows(id),
                  hub().ruleController().expectedTotalProfileRules(*hub().selectedProfile()));
        EXPECT_GT(compiledRows(id), 0);
        // The tooltip and accessible name name what the next click does: Disable while on, Enable
        // while off.
        EXPECT_EQ(control(option).toolTip(), "Disable");
        EXPECT_EQ(control(option).accessibleName(), "Disable");
        EXPECT_EQ(control(option).accessibleDescription(), QString::fromLatin1(option.helpOn));

        flip(option);
        EXPECT_FALSE(control(option).checked());
        EXPECT_EQ(valueOf(storedProfile(id), option), 0);
        ASSERT_TRUE(waitForRuleJobs());
        EXPECT_EQ(compiledRows(id), 0);
        EXPECT_EQ(control(option).toolTip(), "Enable");
        EXPECT_EQ(control(option).accessibleName(), "Enable");
        EXPECT_EQ(control(option).accessibleDescription(), QString::fromLatin1(option.helpOff));
    }
    // One save on and one off for each of the 12 switches, 3, 4 and 5 across the pages, give 24.
    EXPECT_EQ(updates.count("profileUpdate"), 24u);
    EXPECT_TRUE(m_alerts->shown().empty());
}

TEST_F(OptionPagesTest, WithTheContentBlockerDisabledAFlipIsUndoneAndTheAlertAskedFor)
{
    const auto other = selectOtherProfile();
    hub().ruleController().setBlockerEnabled(false);
    NotificationRecorder posted({"blockerAlert", "profileUpdate"});
    // The table runs in page order, three, four and five entries, so index 8 is the second web
    // resources switch; the ASSERT stops the test if the order differs.
    const auto& images = qm::optionSwitches()[8];
    ASSERT_STREQ(images.switchOutlet, "imagesSwitch");

    flip(images);

    EXPECT_FALSE(control(images).checked());
    // Only the alert request is posted; with no profileUpdate, nothing was saved.
    EXPECT_EQ(posted.names(), std::vector<std::string>{"blockerAlert"});
    // The page that owns the switch is the alert's sender.
    EXPECT_EQ(posted.last("blockerAlert")->object, &page(OptionPageKind::webResources));
    EXPECT_EQ(valueOf(hub().selectedProfile(), images), 0);
    EXPECT_EQ(valueOf(storedProfile(*other->blockerProfileID()), images), 0);
    ASSERT_TRUE(waitForRuleJobs());
    EXPECT_EQ(compiledRows(*other->blockerProfileID()), 0);
    EXPECT_EQ(control(images).toolTip(), "Enable");
}

TEST_F(OptionPagesTest, WithoutASelectedProfileAFlipIsUndoneAndNothingChanges)
{
    hub().setSelectedProfile(nullptr);
    NotificationRecorder posted({"blockerAlert", "profileUpdate"});
    // Index 5 is the third annoyances entry, which the ASSERT confirms is the banner switch.
    const auto& banners = qm::optionSwitches()[5];
    ASSERT_STREQ(banners.switchOutlet, "bannerSwitch");

    flip(banners);

    EXPECT_FALSE(control(banners).checked());
    EXPECT_TRUE(posted.names().empty());
}

// The page installs a changed copy as the selected profile; whoever holds the
// profile it replaced keeps it as it was.
TEST_F(OptionPagesTest, AFlipChangesACopyOfTheProfileNotTheSharedOne)
{
    const auto before = selectOtherProfile();
    const auto& trackers = qm::optionSwitches()[2];

    flip(trackers);

    // The pointer held from before the flip still reads 0.
    EXPECT_EQ(valueOf(before, trackers), 0);
    EXPECT_NE(hub().selectedProfile(), before);
    EXPECT_EQ(valueOf(hub().selectedProfile(), trackers), 1);
    // The copy keeps the same ID, so it stands for the same stored profile.
    EXPECT_EQ(hub().selectedProfile()->blockerProfileID(), before->blockerProfileID());
    waitForRuleJobs();
}

TEST_F(OptionPagesTest, ASenderThatIsNoneOfThePagesSwitchesAsksForNoFamily)
{
    const auto other = selectOtherProfile();
    NotificationRecorder updates({"profileUpdate"});
    // A switch made here belongs to no page and matches no entry in the table.
    qm::CustomSwitch stray;
    stray.setChecked(true);

    page(OptionPageKind::adsAndTrackers).switchChanged(&stray);

    // One save still happens, but with no field set: nothing compiles and every stored field stays
    // 0.
    EXPECT_EQ(updates.count("profileUpdate"), 1u);
    ASSERT_TRUE(waitForRuleJobs());
    EXPECT_EQ(compiledRows(*other->blockerProfileID()), 0);
    for (const auto& option : qm::optionSwitches()) {
        EXPECT_EQ(valueOf(storedProfile(*other->blockerProfileID()), option), 0);
    }
}

TEST_F(OptionPagesTest, SwitchesFollowTheSelectedProfileAfterSyncChanges)
{
    selectOtherProfile();
    const auto& banners = qm::optionSwitches()[5];
    // The banner field is set in a copy installed without any post, so the switch still shows the
    // old state.
    auto synced = std::make_shared<qm::BlockerProfile>(hub().selectedProfile()->copy());
    synced->setSmBanner(1);
    hub().setSelectedProfile(synced);
    EXPECT_FALSE(control(banners).checked());

    // The switch follows the selected profile only on the syncChanges post.
    platform::defaultCenter().post("syncChanges");

    EXPECT_TRUE(control(banners).checked());
    EXPECT_EQ(control(banners).toolTip(), "Disable");
    EXPECT_EQ(control(banners).accessibleName(), "Disable");
    EXPECT_EQ(control(banners).accessibleDescription(), "Disables block privacy banners");
}

TEST_F(OptionPagesTest, AScreenReaderHearsWhatEachSwitchWouldDoAndToWhichFamily)
{
    selectOtherProfile();
    for (const auto& option : qm::optionSwitches()) {
        SCOPED_TRACE(option.switchOutlet);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control(option));
        ASSERT_NE(accessible, nullptr);
        // Screen readers get each switch as a check box, its on state as checked.
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Enable");
        EXPECT_EQ(accessible->text(QAccessible::Description), QString::fromLatin1(option.helpOff));
        EXPECT_FALSE(accessible->state().checked);
    }
    const auto& ads = qm::optionSwitches()[0];
    flip(ads);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control(ads));
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Disable");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Disables block ads");
    ASSERT_TRUE(waitForRuleJobs());
}

TEST_F(OptionPagesTest, QuickFlipsOnAndOffSaveTwiceAndCompileInOrder)
{
    const auto other = selectOtherProfile();
    NotificationRecorder updates({"profileUpdate"});
    const auto& hideAds = qm::optionSwitches()[1];

    flip(hideAds);
    // Two clicks in a row both save; the rule jobs run in click order, so the final off leaves
    // nothing compiled.
    flip(hideAds);

    EXPECT_EQ(updates.count("profileUpdate"), 2u);
    ASSERT_TRUE(waitForRuleJobs());
    EXPECT_EQ(compiledRows(*other->blockerProfileID()), 0);
    EXPECT_EQ(valueOf(storedProfile(*other->blockerProfileID()), hideAds), 0);
}

} // namespace
