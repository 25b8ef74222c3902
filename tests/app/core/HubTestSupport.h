#pragma once

#include "AppCoreTestSupport.h"
#include "app/core/AlertPresenter.h"
#include "app/core/AppController.h"
#include "app/core/ReviewPrompt.h"
#include "model/SWSharedCustomRule.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingURLOpener.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qmtest {

// The rule controller's reload activity, as the hub's recorders name it.
inline const std::string kReloadActivity(qm::RuleController::kReloadActivityNotification);

class RecordingAlerts final : public qm::AlertPresenter {
public:
    // Runs the hook, if any, then answers with the first button unless told
    // otherwise.
    qm::ModalResponse runModal(const qm::Alert& alert) override;
    std::vector<qm::Alert> alerts() const;
    bool allOnMainThread() const;
    void answerWith(qm::ModalResponse response);
    void setOnAlert(std::function<void(const qm::Alert&)> hook);

private:
    mutable std::mutex m_mutex;
    std::vector<qm::Alert> m_alerts;
    bool m_allOnMainThread = true;
    qm::ModalResponse m_response = qm::kAlertFirstButtonReturn;
    std::function<void(const qm::Alert&)> m_onAlert;
};

class RecordingReviewPrompt final : public qm::ReviewPrompt {
public:
    void requestReview() override { ++m_requests; }
    int requests() const { return m_requests; }

private:
    std::atomic<int> m_requests = 0;
};

// A home of its own with the state, the stores and a rule controller made
// afresh in it, a distributed centre of its own, a manual clock for the
// delays, and recording desktop interfaces.
class HubTest : public HomeTest {
protected:
    HubTest();
    ~HubTest() override;

    // The hub's start-up in this home.
    std::shared_ptr<qm::AppController> startHub();
    // A state left by an earlier run of this build: a normal start follows.
    static void leaveStateOfThisBuild(const std::function<void(qm::AppStateData&)>& change = {});
    // A normal start whose setup has ended ("syncCheck") and whose jobs
    // queued so far on the rule queue have run.
    std::shared_ptr<qm::AppController> startHubAndSettle();
    // Runs the main queue and moves the clock on, until the condition holds
    // (true) or a minute has passed (false).
    bool settle(const std::function<bool()>& condition);

    // The helpers below work on store objects of their own, as another
    // process would, so that the hub's own find the files as a later start
    // does.

    // A profile stored through the front end; the first one made is the
    // oldest.
    qm::BlockerProfilePtr addProfile(const std::string& blockerProfileID,
                                     const std::string& name = "Profile",
                                     const std::function<void(qm::BlockerProfile&)>& change = {});
    void addCustomRules(const std::vector<qm::CustomRulePtr>& rules);
    void removeProfile(const std::string& blockerProfileID);
    std::vector<qm::CustomRulePtr> customRules(const std::string& blockerProfileID);
    void storeActiveProfileID(const std::string& blockerProfileID);
    void storeSharedData(const qm::SWSharedData& sharedData);
    qm::SWSharedData storedSharedData();
    void addPendingRules(const std::vector<qm::SWSharedCustomRule>& rules);
    std::size_t pendingRuleCount();
    // The profile's compiled rows.
    std::int64_t compiledRuleCount(const std::string& blockerProfileID);
    // The profile's rules compiled and its list written and served, as a run
    // that ended cleanly leaves them.
    void leaveCompiledRules(const std::string& blockerProfileID);

    // The list the browser stand-in applied for the content blocker; none
    // without one.
    static std::optional<std::string> appliedList();
    static void disableContentBlocker();

    qm::AppController::Interfaces interfaces();

    FreshServices m_services;
    std::shared_ptr<RecordingAlerts> m_alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<RecordingURLOpener> m_urlOpener = std::make_shared<RecordingURLOpener>();
    std::shared_ptr<RecordingReviewPrompt> m_reviewPrompt =
        std::make_shared<RecordingReviewPrompt>();
    platform::ManualDispatchClock m_clock;
    platform::MainQueue& m_main = platform::mainQueue();
    std::shared_ptr<qm::AppController> m_hub;
};

} // namespace qmtest
