// The registration for the cloud's pushes and their way to the hub.

#include "SyncTestSupport.h"
#include "app/ProcessAppServices.h"
#include "app/core/AppController.h"
#include "model/BlockerProfileRecord.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/cloudkit/DeviceIdentity.h"

#include <gtest/gtest.h>

namespace {

using Token = std::vector<std::uint8_t>;

// What the controller handed to its callbacks, and whether on the main thread.
struct Reports {
    std::mutex mutex;
    std::vector<Token> tokens;
    std::vector<platform::PlistDictionary> pushes;
    bool allOnMainThread = true;

    qm::RemoteNotificationCallbacks callbacks()
    {
        return {
            [this](Token token) {
                std::lock_guard lock(mutex);
                tokens.push_back(std::move(token));
                allOnMainThread = allOnMainThread && platform::MainQueue::isMainThread();
            },
            [this](platform::PlistDictionary payload) {
                std::lock_guard lock(mutex);
                pushes.push_back(std::move(payload));
                allOnMainThread = allOnMainThread && platform::MainQueue::isMainThread();
            },
        };
    }
    std::size_t tokenCount()
    {
        std::lock_guard lock(mutex);
        return tokens.size();
    }
    std::size_t pushCount()
    {
        std::lock_guard lock(mutex);
        return pushes.size();
    }
};

bool waitFor(const std::function<bool()>& condition)
{
    return platform::mainQueue().pumpUntil(condition, 60);
}

// Another device of the user adds a profile to the zone.
void addFromAnotherDevice(platform::ck::CloudServer& server,
                          const platform::ck::Caller& otherDevice,
                          const std::string& blockerProfileID)
{
    const auto zone = platform::ck::RecordZoneID{"DataZone"};
    ASSERT_FALSE(server.modifyZones(otherDevice, {platform::ck::RecordZone{zone}}, {}).error);
    const auto record = qm::BlockerProfileRecord(*synctest::makeProfile(blockerProfileID),
                                                 qm::SyncRecordOperation::save)
                            .convertToRecord(zone.zoneName);
    ASSERT_FALSE(server.modifyRecords(otherDevice, {*record}, {}).error);
}

class SyncPushTest : public synctest::SyncTest {
protected:
    // Registers the controller for pushes, reporting to `reports`, and waits
    // for the registration's token.
    static void registerForPushes(qm::CloudController& controller, Reports& reports)
    {
        controller.setRemoteNotificationCallbacks(reports.callbacks());
        const auto registered = reports.tokenCount() + 1;
        controller.changeNotificationRegistration(true);
        ASSERT_TRUE(waitFor([&] { return reports.tokenCount() == registered; }));
    }
};

TEST_F(SyncPushTest, EachRegistrationHandsTheDevicesTokenToTheMainThread)
{
    synctest::Installation installation(m_backend);
    Reports reports;
    auto& controller = installation.controller();
    ASSERT_NO_FATAL_FAILURE(registerForPushes(controller, reports));
    ASSERT_NO_FATAL_FAILURE(registerForPushes(controller, reports));

    const auto device = platform::ck::readDeviceIdentity(installation.home());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->pushToken.size(), platform::ck::kPushTokenSize);
    EXPECT_EQ(reports.tokens, (std::vector<Token>{device->pushToken, device->pushToken}));
    EXPECT_TRUE(reports.allOnMainThread);
}

TEST_F(SyncPushTest, AChangeOnTheUsersOtherDeviceArrivesAsAPushOnTheMainThread)
{
    synctest::Installation installation(m_backend);
    synctest::Installation otherDevice(m_backend);
    Reports reports;
    auto& controller = installation.controller();
    ASSERT_NO_FATAL_FAILURE(registerForPushes(controller, reports));
    const auto subscription = controller.account().addDatabaseSubscription();
    ASSERT_FALSE(m_server.modifySubscriptions(installation.caller(), {subscription}, {}).error);

    addFromAnotherDevice(m_server, otherDevice.caller(), "p1");
    poll();

    ASSERT_TRUE(waitFor([&] { return reports.pushCount() == 1; }));
    EXPECT_EQ(reports.pushes.front(),
              (platform::PlistDictionary{
                  {"containerIdentifier", std::string(platform::Bundle::kCloudContainerIdentifier)},
                  {"subscriptionID", subscription.subscriptionID}}));
    EXPECT_TRUE(reports.allOnMainThread);

    // Unregistered, the device hears of no more changes.
    controller.changeNotificationRegistration(false);
    addFromAnotherDevice(m_server, otherDevice.caller(), "p2");
    poll();
    platform::mainQueue().pump();
    EXPECT_EQ(reports.pushCount(), 1U);
}

class NoAlerts final : public qm::AlertPresenter {
public:
    qm::ModalResponse runModal(const qm::Alert&) override { return qm::kAlertFirstButtonReturn; }
};

class NoURLs final : public platform::URLOpener {
public:
    void openURL(const std::string&, OpenedHandler) override {}
};

class NoReviews final : public qm::ReviewPrompt {
public:
    void requestReview() override {}
};

// The delegate's quit, as far as sync goes: a pass left running would go on
// working while the process exits.
class QuitStopsSync {
public:
    explicit QuitStopsSync(qm::SyncService& sync)
        : m_sync(sync)
    {
    }
    ~QuitStopsSync() { m_sync.stopPasses(); }
    QuitStopsSync(const QuitStopsSync&) = delete;
    QuitStopsSync& operator=(const QuitStopsSync&) = delete;

private:
    qm::SyncService& m_sync;
};

// The process's own hub, made on the process's services (a process of its
// own under CTest): its sync is the real controller. The test plays the
// application delegate, which hands pushes to the hub while sync is on, and
// stops sync at its quit.
TEST(ProcessHubTest, TheProcessHubSyncsThroughTheRealController)
{
    platform::ManualDispatchClock clock;
    qmtest::NotificationRecorder recorder({"syncCheck", "syncPending", "syncActivity"});
    auto& hub = qm::AppController::sharedInstance(
        qm::processAppServices(),
        {std::make_shared<NoAlerts>(), std::make_shared<NoURLs>(), std::make_shared<NoReviews>()});
    const QuitStopsSync quit(hub.cloudController());
    auto* controller = dynamic_cast<qm::CloudController*>(&hub.cloudController());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller, &qm::processAppServices().cloudController());

    // "syncCheck" at the end of the hub's setup runs the account check.
    ASSERT_TRUE(recorder.waitForCount("syncCheck", 1));
    EXPECT_TRUE(waitFor([&] { return controller->accountStatus() == 1; }));

    std::atomic<int> registrations = 0;
    std::atomic<int> pushes = 0;
    controller->setRemoteNotificationCallbacks({[&](Token) { ++registrations; },
                                                [&](platform::PlistDictionary payload) {
                                                    ++pushes;
                                                    if (hub.appState().checkCloudStatus()) {
                                                        hub.processRemoteNotification(payload);
                                                    }
                                                }});
    controller->changeNotificationRegistration(true);
    ASSERT_TRUE(waitFor([&] { return registrations == 1; }));
    const qmtest::TempDir otherHome;
    platform::ck::CloudSession otherDevice(std::string(platform::Bundle::kCloudContainerIdentifier),
                                           platform::ck::openDefaultBackend(), otherHome.path());
    auto& server = otherDevice.server();
    const auto otherCaller = otherDevice.caller().value();
    ASSERT_FALSE(
        server
            .modifySubscriptions(otherCaller, {controller->account().addDatabaseSubscription()}, {})
            .error);

    // With sync off the push is not the hub's business.
    addFromAnotherDevice(server, otherCaller, "p1");
    const auto armed = clock.waitingCount();
    clock.advance(platform::ck::kCloudPollSeconds);
    ASSERT_TRUE(waitFor([&] { return pushes == 1; }));
    EXPECT_EQ(recorder.count("syncPending"), 0U);

    hub.appState().update(
        [](qm::AppStateData& data) { qm::cloud_state::setSyncSwitch(data, true); });
    addFromAnotherDevice(server, otherCaller, "p2");
    // The poll that brought the first push sets its next one up on its own thread.
    ASSERT_TRUE(waitFor([&] { return clock.waitingCount() >= armed; }));
    clock.advance(platform::ck::kCloudPollSeconds);

    ASSERT_TRUE(recorder.waitForCount("syncPending", 1));
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string>{"syncCheck", "syncActivity", "syncPending"}));
    const auto pending = recorder.last("syncPending");
    EXPECT_EQ(pending->object, &hub);
    EXPECT_TRUE(pending->onMainThread);
    EXPECT_EQ(pending->userInfo, (platform::PlistDictionary{{"fetch", true}, {"activity", true}}));
    EXPECT_TRUE(controller->account().syncNotification());
}

} // namespace
