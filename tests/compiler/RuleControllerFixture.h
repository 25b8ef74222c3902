#pragma once

#include "compiler/RuleController.h"
#include "compiler/RuleSettings.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWRuleDatabase.h"
#include "support/CompletionRecorder.h"
#include "support/TempDir.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qmtest {

// English rules only, and the statistics of the built-in rules of this build
// (one row for each web-resource family) unless a test sets others.
class TestRuleSettings final : public qm::RuleSettings {
public:
    TestRuleSettings();

    std::string activeLanguageRuleSet() const override { return "(1)"; }
    std::optional<std::int64_t> ruleStatistic(std::string_view switchName) const override;

    std::map<std::string, std::int64_t, std::less<>> statistics;
};

// A rule controller over stores and a state of its own in a fresh home; the
// built-in rules are the bundle's.
class RuleControllerFixture : public testing::Test {
protected:
    using JobCompletion = CompletionRecorder<bool>;

    RuleControllerFixture();
    ~RuleControllerFixture() override;

    void makeController(qm::RuleController::BlockerReloader reloader);
    qm::RuleController& controller() { return *m_controller; }

    // A stored profile with the families of the reload types switched on.
    qm::BlockerProfilePtr storeProfile(const std::string& blockerProfileID,
                                       std::initializer_list<qm::ReloadType> families);
    static qm::CustomRulePtr customRule(const std::string& ruleID, const std::string& profileID,
                                        const std::string& filter, bool active);
    void storeCustomRules(const std::vector<qm::CustomRulePtr>& rules);

    // Waits until the jobs queued so far have run.
    void waitForJobs();
    // Submits a job and has the main queue run until it completes; false
    // when it did not.
    bool runJob(const qm::BlockerProfile& profile, bool selected, qm::ReloadType reloadType,
                qm::ReloadOperation reloadOperation,
                const std::vector<qm::CustomRulePtr>& customRules = {});
    // Runs the main queue until the job has completed.
    static bool pumpUntilCompleted(const JobCompletion& completion);

    // "blocker/ruleID/kind" of every compiled row of the profile, with its
    // count; kind is "hide" or "block" (block and allow), and a custom rule's
    // row carries its filter instead.
    static std::map<std::string, int> compiledRows(const std::string& blockerProfileID);

    ScopedHome m_home;
    std::unique_ptr<qm::SWDataDatabase> m_database = std::make_unique<qm::SWDataDatabase>();
    std::unique_ptr<qm::SWRuleDatabase> m_rules = std::make_unique<qm::SWRuleDatabase>();
    TestRuleSettings m_settings;

private:
    std::optional<qm::RuleController> m_controller;
};

// The "reloadActivity" statuses, in the order they were posted.
class ReloadActivityRecorder {
public:
    ReloadActivityRecorder();
    std::vector<bool> statuses() const;

private:
    mutable std::mutex m_mutex;
    std::vector<bool> m_statuses;
    platform::NotificationCenter::Observation m_observation;
};

} // namespace qmtest
