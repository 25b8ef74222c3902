// The application, the toolbar's companion and the content-blocker extension
// agree on the application group's defaults: what each writer means, the
// extension serves.

#include "HubTestSupport.h"
#include "app/core/MigrationController.h"
#include "compiler/SWCompanionController.h"
#include "extensions/content-blocker/BlockerExtensionHandler.h"
#include "platform/ExtensionContext.h"
#include "storage/GroupDefaults.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWFileHandler.h"

#include <gtest/gtest.h>

namespace {

using qm::GroupDefaults;

constexpr const char* kProfileList =
    R"([{"action":{"type":"block"},"trigger":{"url-filter":"ads\\.example"}}])";

std::string servedList()
{
    auto context = std::make_shared<platform::ExtensionContext>();
    qm::BlockerExtensionHandler().beginRequestWithExtensionContext(context);
    const auto items = context->returnedItems();
    return items && items->size() == 1 && items->front().attachments.size() == 1
               ? items->front().attachments.front().data()
               : "<no answer>";
}

class GroupDefaultsAgreementTest : public qmtest::HubTest {
protected:
    // The last reload left p1's list to be served; then one writer acts.
    GroupDefaultsAgreementTest()
    {
        qm::SWFileHandler(qm::kProfilesFolderName, platform::Bundle::kGroupIdentifier)
            .writeToFile(qm::profileRuleListFileName("p1"),
                         {reinterpret_cast<const std::uint8_t*>(kProfileList),
                          std::char_traits<char>::length(kProfileList)});
        auto defaults = GroupDefaults::open();
        defaults->setActiveProfileID("p1");
        defaults->setBlockerReloadType(GroupDefaults::BlockerReloadType::profileList);
    }

    // The blocking status the shared record holds when the toolbar switches.
    void switchBlockingInTheToolbar(std::int64_t statusBefore)
    {
        auto sharedData = storedSharedData();
        sharedData.setStatus(statusBefore);
        storeSharedData(sharedData);
        qm::SWCompanionController companion(m_services.sharedDatabase(),
                                            m_services.distributedCenter());
        companion.changeStatus([](std::optional<platform::Error>) {});
    }

    // An upgrade from build 300 with p1 active and the shared status, then
    // the reload's answer, after which the profile's list would be served.
    void upgradeWithSharedStatus(std::int64_t status)
    {
        GroupDefaults::open()->setActiveProfileID("defaultProfile");
        auto sharedData = storedSharedData();
        sharedData.setActiveProfileID("p1");
        sharedData.setStatus(status);
        storeSharedData(sharedData);
        leaveStateOfBuild("300");
        qm::MigrationController(m_services).processPostMigration();
        EXPECT_TRUE(GroupDefaults::open()->servesEmptyList());
        GroupDefaults::open()->setBlockerReloadType(GroupDefaults::BlockerReloadType::profileList);
    }

    const std::string m_emptyList = qm::BlockerExtensionHandler::emptyItemProvider().data();
};

TEST_F(GroupDefaultsAgreementTest, TheToolbarSwitchesBlockingOffAndOn)
{
    switchBlockingInTheToolbar(1);
    EXPECT_EQ(servedList(), m_emptyList);
    switchBlockingInTheToolbar(0);
    EXPECT_EQ(servedList(), kProfileList);
}

TEST_F(GroupDefaultsAgreementTest, AnUpgradeKeepsBlockingOnOrOff)
{
    upgradeWithSharedStatus(1);
    EXPECT_EQ(servedList(), kProfileList);
    upgradeWithSharedStatus(0);
    EXPECT_EQ(servedList(), m_emptyList);
}

TEST_F(GroupDefaultsAgreementTest, AFirstStartSwitchesBlockingOn)
{
    GroupDefaults::open()->setBlockingStatus(GroupDefaults::BlockingStatus::off);
    EXPECT_EQ(servedList(), m_emptyList);
    m_hub = startHubAndSettle();
    EXPECT_EQ(servedList(), kProfileList);
}

} // namespace
