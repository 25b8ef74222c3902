/*
 * Checks that the rules page handles notifications posted from other threads and survives being
 * destroyed while its work is still queued. Each notification is posted from a short-lived thread
 * that is joined before settle() runs. settle() then runs the work queue and the main thread's
 * part of that work, so every check sees the notification fully handled.
 */
#include "EditorTestSupport.h"
#include "app/core/AppNotifications.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/SyncService.h"
#include "app/rules-editor/EditorNotifications.h"
#include "app/rules-editor/RuleListView.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Posts on a fresh thread and joins it, so the post has happened when this returns. The name and
// user info are moved into the thread's lambda, and the handling is left for settle().
void postFromAnotherThread(std::string_view name, platform::PlistDictionary userInfo = {})
{
    std::thread poster([name = std::string(name), userInfo = std::move(userInfo)] {
        platform::defaultCenter().post(name, nullptr, userInfo);
    });
    poster.join();
}

class EditorThreadsTest : public qmtest::EditorTest {};

TEST_F(EditorThreadsTest, NotificationsPostedOnOtherThreadsAreHandledOnTheMainThread)
{
    addNumberedRules(kProfileID, 2);
    addNumberedRules(kOtherProfileID, 1, "o");
    showPage();

    // The other profile holds one rule, so handling the profile change reloads the list to one
    // row.
    m_hub->setSelectedProfile(m_otherProfile);
    postFromAnotherThread(qm::notifications::kProfileChanged);
    settle();
    EXPECT_EQ(list().customRules().size(), 1U);

    m_hub->setSelectedProfile(m_profile);
    postFromAnotherThread(qm::notifications::kDataImported);
    settle();
    EXPECT_EQ(list().customRules().size(), 2U);

    qm::SWCloudSync synced;
    // The synced rule is stored in the selected profile, which already has r0 and r1, so handling
    // the sync leaves three rows.
    synced.addedCustomRules = addRules(kProfileID, {{"synced", "Synced"}});
    postFromAnotherThread(qm::notifications::kSyncChanges, synced.userInfo());
    settle();
    EXPECT_EQ(list().customRules().size(), 3U);

    postFromAnotherThread(qm::notifications::kExtensionUpdate, {{"select", true}});
    settle();
    EXPECT_EQ(selectedRow(), 0);

    postFromAnotherThread(qm::notifications::kBeginProgress);
    settle();
    EXPECT_FALSE(list().tableView()->isEnabled());
    postFromAnotherThread(qm::notifications::kEndProgress);
    settle();
    EXPECT_TRUE(list().tableView()->isEnabled());

    postFromAnotherThread(qm::notifications::kMessageAlert, {{"show", true}, {"message", "M"}});
    settle();
    EXPECT_TRUE(m_page->messageView()->isVisible());
}

TEST_F(EditorThreadsTest, APageClosedWhileItsWorkRunsIsLeftAlone)
{
    addNumberedRules(kProfileID, 50);
    showPage();
    m_hub->setSelectedProfile(m_otherProfile);
    // Keeps the work queue busy for 50 ms so that the profile change and the search are still
    // waiting when the page is destroyed. settle() then runs that work with no page, and the test
    // only requires that nothing crashes.
    m_workQueue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    platform::defaultCenter().post(std::string(qm::notifications::kProfileChanged));
    list().searchField()->setText("Rule");
    list().searchFieldAction();
    m_page.reset();
    settle();
    SUCCEED();
}

} // namespace
