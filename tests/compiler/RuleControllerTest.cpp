// The rule controller's jobs against real stores, with a reloader that stands
// in for the browser.

#include "CompilerTestSupport.h"
#include "RecordingReloader.h"
#include "RuleControllerFixture.h"
#include "compiler/RuleListWriter.h"
#include "platform/DelayedDispatch.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Semaphore.h"
#include "rules/BuiltInRuleStats.h"
#include "storage/GroupDefaults.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWProfileDatabase.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"

#include <functional>
#include <future>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::ReloadOperation;
using qm::ReloadType;
using qmtest::RuleControllerFixture;
using testing::ElementsAre;
using Rows = std::map<std::string, int>;

// Indexed by built-in group minus one, as in TestRuleSettings: index 0 is the ads group and index
// 2 the tracking group in the cases below.
const auto& kCounts = qm::kBuiltInRuleCounts;

class RuleControllerTest : public RuleControllerFixture {
protected:
    // Before the stores open: a store held by another connection then fails
    // as busy without the wait of its time-out.
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }

    // Every test of this suite reloads through m_reloader unless it builds its own controller.
    RuleControllerTest() { makeController(m_reloader.reloader()); }

    // Keeps the rule queue busy until release(), so that jobs queue up.
    void holdQueue()
    {
        // A promise can be set only once, so each hold makes a fresh one. The queued block waits
        // on a shared future of it until release() sets it.
        m_gate = std::promise<void>();
        controller().ruleQueue().async([gate = m_gate.get_future().share()] { gate.wait(); });
    }
    void release() { m_gate.set_value(); }

    struct SubmittedJob {
        qm::BlockerProfilePtr profile;
        bool selected;
        ReloadType reloadType;
        ReloadOperation reloadOperation;
    };

    // Submits the jobs behind a held queue and lets them run; the flag each
    // completion reported.
    std::vector<bool> runTogether(const std::vector<SubmittedJob>& jobs)
    {
        // Holding the queue makes every job wait, so queueSize must equal the number of jobs; the
        // gate block itself is not counted.
        holdQueue();
        std::vector<JobCompletion> completions(jobs.size());
        for (std::size_t index = 0; index < jobs.size(); ++index) {
            const auto& job = jobs[index];
            controller().reloadProfileRules(*job.profile, job.selected, job.reloadType,
                                            job.reloadOperation, {}, completions[index].handler());
        }
        EXPECT_EQ(controller().queueSize(), static_cast<std::int64_t>(jobs.size()));
        release();
        std::vector<bool> failed;
        for (const auto& completion : completions) {
            // Each completion must be called exactly once. Its bool, true on failure, is collected
            // in job order.
            EXPECT_TRUE(pumpUntilCompleted(completion));
            EXPECT_EQ(completion.callCount(), 1);
            failed.push_back(completion.callCount() > 0 && std::get<0>(completion.arguments()));
        }
        EXPECT_EQ(controller().queueSize(), 0);
        return failed;
    }

    qmtest::RecordingReloader m_reloader;
    std::promise<void> m_gate;
};

TEST_F(RuleControllerTest, EachTypeAndOperationEditsItsRows)
{
    // Everything but tracking and images is compiled; c1 is compiled, c2 is inactive.
    const auto profile =
        storeProfile("p1", {ReloadType::atAds, ReloadType::atAdHide, ReloadType::smMedia,
                            ReloadType::smMediaHide, ReloadType::smBanner, ReloadType::smBannerHide,
                            ReloadType::wrMedia});
    const auto c1 = customRule("c1", "p1", "one", true);
    storeCustomRules({c1, customRule("c2", "p1", "two", false)});
    // erase and set build the edit that one case makes to the expected rows.
    const auto erase = [](std::string key) { return [key](Rows& rows) { rows.erase(key); }; };
    const auto set = [](std::string key, int count) {
        return [key, count](Rows& rows) { rows[key] = count; };
    };
    const std::function<void(Rows&)> unchanged = [](Rows&) {};

    const struct {
        ReloadType type;
        std::int64_t operation;
        std::vector<qm::CustomRulePtr> customRules;
        // Operations are raw values: 1 adds, 2 updates and 3 removes, as the case comments show;
        // 4, 5 and 9 are other values that must edit nothing.
        std::function<void(Rows&)> change;
    } cases[] = {
        // Removing a family deletes its block and allow rows, or its hide rows.
        {ReloadType::atAds, 3, {}, erase("1/ad/block")},
        {ReloadType::atAdHide, 3, {}, erase("1/ad/hide")},
        {ReloadType::smMedia, 3, {}, erase("3/sm/block")},
        {ReloadType::smMediaHide, 3, {}, erase("3/sm/hide")},
        {ReloadType::smBanner, 3, {}, erase("6/bn/block")},
        {ReloadType::smBannerHide, 3, {}, erase("6/bn/hide")},
        {ReloadType::wrMedia, 3, {}, erase("5/wr_media/block")},
        // Adding one inserts the family's English rules, or its one resource rule.
        {ReloadType::atTracking, 1, {}, set("2/tr/block", static_cast<int>(kCounts[2]))},
        {ReloadType::wrImages, 1, {}, set("5/wr_images/block", 1)},
        // Custom rules: inactive ones are skipped on add and update, deleted on remove.
        {ReloadType::customRules,
         1,
         {customRule("c3", "p1", "three", true), customRule("c4", "p1", "four", false)},
         set("4/c3/three", 1)},
        {ReloadType::customRules,
         2,
         {customRule("c1", "p1", "uno", true)},
         [](Rows& rows) {
             rows.erase("4/c1/one");
             rows["4/c1/uno"] = 1;
         }},
        {ReloadType::customRules, 2, {customRule("c1", "p1", "uno", false)}, unchanged},
        {ReloadType::customRules, 3, {customRule("c1", "p1", "one", false)}, erase("4/c1/one")},
        // Updates of other types, the types without rules and the other operations edit nothing.
        {ReloadType::atAds, 2, {}, unchanged},
        {ReloadType::wrMedia, 2, {}, unchanged},
        {ReloadType::profile, 1, {}, unchanged},
        {ReloadType::none, 1, {}, unchanged},
        {ReloadType::profile, 3, {}, unchanged},
        {ReloadType::atAds, 4, {}, unchanged},
        {ReloadType::atTracking, 5, {}, unchanged},
        {ReloadType::customRules, 5, {c1}, unchanged},
        {ReloadType::atTracking, 9, {}, unchanged},
    };
    for (const auto& [type, operation, customRules, change] : cases) {
        const auto label = "type " + std::to_string(qm::rawValue(type)) + ", operation " +
                           std::to_string(operation);
        // Each case starts from a freshly recompiled store, so an earlier case's edit never
        // carries into the next one.
        controller().generateProfileRules("p1");
        waitForJobs();
        auto expected = compiledRows("p1");
        ASSERT_EQ(expected.count("1/ad/block"), 1u);
        change(expected);

        // Jobs run on a profile that is not the active one, so they compile rows but do not
        // reload, unless the operation is activation.
        ASSERT_TRUE(
            runJob(*profile, false, type, static_cast<ReloadOperation>(operation), customRules))
            << label;
        EXPECT_EQ(compiledRows("p1"), expected) << label;
    }
    // Of the jobs on a profile that is not the active one, only activation reloads.
    EXPECT_THAT(m_reloader.reloads(), ElementsAre("p1"));
}

TEST_F(RuleControllerTest, RecompilationWithOnlyWebMediaHoldsItsOneRule)
{
    storeProfile("p1", {ReloadType::wrMedia});
    storeCustomRules({customRule("c1", "p1", "off", false)});
    // A stray default row is stored first; recompilation must replace the store's contents, not
    // add to them.
    EXPECT_STORED(qm::SWProfileDatabase("p1").addProfileRules({qm::SWProfileRule()}));
    controller().generateProfileRules("p1");
    waitForJobs();

    const auto rows =
        qm::SWProfileDatabase("p1").getProfileRulesByAction(BlockerAction::blockContent).value();
    // The single row is the web-media resource rule matching any URL; the inactive custom rule c1
    // adds no row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].blocker(), qm::BlockerType::webResources);
    EXPECT_EQ(rows[0].ruleID(), "wr_media");
    EXPECT_EQ(rows[0].filter(), ".*");
    EXPECT_EQ(rows[0].resources(), "media");
    EXPECT_EQ(qm::SWProfileDatabase("p1").getProfileRulesCount(), 1);
}

TEST_F(RuleControllerTest, RecompilationWithEverythingOffEmptiesTheStore)
{
    storeProfile("p1", {});
    storeCustomRules({customRule("c1", "p1", "off", false)});
    EXPECT_STORED(qm::SWProfileDatabase("p1").addProfileRules({qm::SWProfileRule()}));
    controller().generateProfileRules("p1");
    waitForJobs();
    // With every family off and no active custom rule, the stray row is removed and the count is
    // 0.
    EXPECT_EQ(qm::SWProfileDatabase("p1").getProfileRulesCount(), 0);
}

TEST_F(RuleControllerTest, RecompilationOfAnUnknownProfileChangesNothing)
{
    EXPECT_STORED(qm::SWProfileDatabase("ghost").addProfileRules({qm::SWProfileRule()}));
    controller().generateProfileRules("ghost");
    waitForJobs();
    // No profile named "ghost" is stored, so the recompilation leaves its store and its stray row
    // as they were.
    EXPECT_EQ(qm::SWProfileDatabase("ghost").getProfileRulesCount(), 1);
}

TEST_F(RuleControllerTest, RecompiledStoreHoldsTheExpectedNumberOfRows)
{
    const auto profile =
        storeProfile("p1", {ReloadType::atAds, ReloadType::atAdHide, ReloadType::atTracking,
                            ReloadType::smMedia, ReloadType::smMediaHide, ReloadType::smBanner,
                            ReloadType::smBannerHide, ReloadType::wrImages, ReloadType::wrMedia,
                            ReloadType::wrScripts, ReloadType::wrStylesheets, ReloadType::wrSVGs});
    storeCustomRules({customRule("c1", "p1", "one", true), customRule("c2", "p1", "two", true),
                      customRule("c3", "p1", "three", false)});
    controller().generateProfileRules("p1");
    waitForJobs();

    std::int64_t builtIn = 0;
    for (const auto count : kCounts) {
        builtIn += count;
    }
    // builtIn is the sum of every built-in family count. Each of the five web-resource types adds
    // one rule, and c1 and c2 are the two active custom rules; c3 is inactive.
    EXPECT_EQ(controller().expectedTotalProfileRules(*profile), builtIn + 5 + 2);
    EXPECT_EQ(qm::SWProfileDatabase("p1").getProfileRulesCount(),
              controller().expectedTotalProfileRules(*profile));
}

TEST_F(RuleControllerTest, ExpectedRowsAreTheSwitchedOnStatisticsAndTheActiveCustomRules)
{
    const auto profile = storeProfile("p1", {ReloadType::atAds});
    storeCustomRules({customRule("c1", "p1", "one", true), customRule("c2", "p1", "two", true),
                      customRule("c3", "p1", "three", false)});
    // Only ads is on: its built-in count plus the two active custom rules.
    EXPECT_EQ(controller().expectedTotalProfileRules(*profile), kCounts[0] + 2);

    // A statistic that is missing counts nothing.
    m_settings.statistics = {{"atAdHide", 5}};
    // The new statistics lack "atAds", and atAdHide is switched off, so only the two custom rules
    // count.
    EXPECT_EQ(controller().expectedTotalProfileRules(*profile), 2);
}

TEST_F(RuleControllerTest, VerificationRecompilesOnlyOtherProfilesOutOfStep)
{
    const auto store = [](const std::string& id) { return qm::SWProfileDatabase(id); };
    storeProfile("given", {ReloadType::wrMedia});
    storeProfile("wrong", {ReloadType::wrMedia, ReloadType::wrImages});
    storeProfile("right", {ReloadType::wrMedia});
    storeProfile("missing", {ReloadType::wrScripts});
    storeProfile("empty", {});
    // The given profile and "wrong" hold the wrong number of rows; "right"
    // holds one odd row, which is the right number.
    qm::SWProfileRule odd;
    odd.setRuleID("odd");
    EXPECT_STORED(store("given").addProfileRules({odd, odd}));
    EXPECT_STORED(store("wrong").addProfileRules({odd}));
    EXPECT_STORED(store("right").addProfileRules({odd}));

    controller().verifyProfileRules("given");
    waitForJobs();

    // The given profile keeps its two stray rows although it expects one, because verification
    // recompiles only other profiles.
    EXPECT_EQ(compiledRows("given"), (Rows{{"4/odd/", 2}}));
    // "wrong" holds 1 row but expects 2, for images and media, so it is recompiled.
    EXPECT_EQ(compiledRows("wrong"), (Rows{{"5/wr_images/block", 1}, {"5/wr_media/block", 1}}));
    // "right" expects one row and holds one, so it is left alone even though the row is odd.
    EXPECT_EQ(compiledRows("right"), (Rows{{"4/odd/", 1}}));
    // "missing" had no store, and verification compiled it.
    EXPECT_EQ(compiledRows("missing"), (Rows{{"5/wr_scripts/block", 1}}));
    // "empty" expects no rows, so no store file is made for it.
    EXPECT_FALSE(
        controller().profilesFileHandler().fileExists(qm::profileRulesDatabaseFileName("empty")));
}

TEST_F(RuleControllerTest, BurstOfEditsOfTheActiveProfileReloadsOnceForAll)
{
    const auto profile = storeProfile("p1", {});
    m_reloader.reject();
    const qmtest::ReloadActivityRecorder activity;
    // Three adds to the active profile queued in a burst must share one reload, which is rejected.
    // Only the last job reports the failure; there are three "on" statuses and a single "off".
    const auto failed = runTogether({{profile, true, ReloadType::wrImages, ReloadOperation::add},
                                     {profile, true, ReloadType::wrMedia, ReloadOperation::add},
                                     {profile, true, ReloadType::wrScripts, ReloadOperation::add}});
    EXPECT_THAT(failed, ElementsAre(false, false, true));
    EXPECT_THAT(m_reloader.reloads(), ElementsAre("p1"));
    EXPECT_THAT(activity.statuses(), ElementsAre(true, true, true, false));
    // One row for each of the three web-resource types added.
    EXPECT_EQ(qm::SWProfileDatabase("p1").getProfileRulesCount(), 3);
}

TEST_F(RuleControllerTest, EditOfAnotherProfileAfterTheActiveOneLeavesTheReloadToTheFirst)
{
    const auto active = storeProfile("p1", {});
    const auto other = storeProfile("p2", {});
    m_reloader.reject();
    const qmtest::ReloadActivityRecorder activity;
    // The reload happens with the first job, for p1; the queued edit of p2 neither reloads nor
    // inherits the failure.
    const auto failed = runTogether({{active, true, ReloadType::wrImages, ReloadOperation::add},
                                     {other, false, ReloadType::wrImages, ReloadOperation::add}});
    // The failure is reported although another job was queued behind it.
    EXPECT_THAT(failed, ElementsAre(true, false));
    EXPECT_THAT(m_reloader.reloads(), ElementsAre("p1"));
    EXPECT_THAT(activity.statuses(), ElementsAre(true, true, false));
}

TEST_F(RuleControllerTest, ActivationOfAnotherProfileTakesOverTheReload)
{
    const auto active = storeProfile("p1", {});
    const auto activated = storeProfile("p2", {});
    // The queued activation of p2 takes over the reload, so the active profile's edit never
    // reloads p1.
    const auto failed =
        runTogether({{active, true, ReloadType::wrImages, ReloadOperation::add},
                     {activated, false, ReloadType::profile, ReloadOperation::activate}});
    EXPECT_THAT(failed, ElementsAre(false, false));
    EXPECT_THAT(m_reloader.reloads(), ElementsAre("p2"));
}

TEST_F(RuleControllerTest, ReloadsForTheActiveProfileAndForActivation)
{
    const auto profile = storeProfile("p1", {});
    const struct {
        bool selected;
        ReloadOperation operation;
        bool reloads;
    } cases[] = {
        {true, ReloadOperation::add, true},
        {true, ReloadOperation::update, true},
        {true, ReloadOperation::remove, true},
        {true, ReloadOperation::refresh, true},
        {true, static_cast<ReloadOperation>(9), true},
        {false, ReloadOperation::activate, true},
        {false, ReloadOperation::refresh, false},
        {false, ReloadOperation::add, false},
    };
    for (const auto& [selected, operation, reloads] : cases) {
        const auto before = m_reloader.reloads().size();
        // With the type none, a job on the active profile reloads for every operation, including
        // the unnamed value 9. A job on any other profile reloads only for activation.
        ASSERT_TRUE(runJob(*profile, selected, ReloadType::none, operation));
        EXPECT_EQ(m_reloader.reloads().size(), before + (reloads ? 1 : 0))
            << selected << " " << qm::rawValue(operation);
    }
}

TEST_F(RuleControllerTest, FailingReloadIsReportedAsFailing)
{
    const auto profile = storeProfile("p1", {});
    const qmtest::ReloadActivityRecorder activity;
    EXPECT_THAT(runTogether({{profile, true, ReloadType::none, ReloadOperation::refresh}}),
                ElementsAre(false));
    m_reloader.reject();
    EXPECT_THAT(runTogether({{profile, true, ReloadType::none, ReloadOperation::refresh}}),
                ElementsAre(true));
    // Each run posts one "on" and one "off" status, whether its reload succeeded or was rejected.
    EXPECT_THAT(activity.statuses(), ElementsAre(true, false, true, false));
}

// The menus read reloading(): no job sets it, also while its reload waits
// for the browser.
TEST_F(RuleControllerTest, ReloadingStaysOffThroughEveryJob)
{
    const auto profile = storeProfile("p1", {});
    std::atomic<int> reloads = 0;
    std::atomic<int> reloadingDuringReload = 0;
    // Replaces the controller with a reloader that reads reloading() while a reload is under way,
    // and answers on the main queue.
    makeController([&](const std::string&, qm::BlockerReload::ReloadCompletion completion) {
        ++reloads;
        reloadingDuringReload += controller().reloading() ? 1 : 0;
        platform::mainQueue().async(
            [completion = std::move(completion)] { completion(std::nullopt); });
    });
    EXPECT_FALSE(controller().reloading());
    const struct {
        bool selected;
        ReloadType reloadType;
        ReloadOperation reloadOperation;
    } cases[] = {
        {false, ReloadType::wrImages, ReloadOperation::add},
        {true, ReloadType::wrImages, ReloadOperation::remove},
        {true, ReloadType::none, ReloadOperation::refresh},
        {false, ReloadType::profile, ReloadOperation::activate},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(runJob(*profile, c.selected, c.reloadType, c.reloadOperation));
        EXPECT_FALSE(controller().reloading()) << qm::rawValue(c.reloadOperation);
    }
    // The unselected add does not reload, so three of the four jobs reload.
    EXPECT_EQ(reloads, 3);
    EXPECT_EQ(reloadingDuringReload, 0);
}

// Work queued behind a job that reloads waits for the browser's answer, and
// the job's end comes first, as if the job had waited for it.
TEST_F(RuleControllerTest, WorkBehindAReloadWaitsForItsAnswer)
{
    const auto profile = storeProfile("p1", {});
    std::mutex mutex;
    qm::BlockerReload::ReloadCompletion answer;
    std::vector<std::string> order;
    const auto add = [&](std::string step) {
        const std::lock_guard lock(mutex);
        order.push_back(std::move(step));
    };
    platform::Semaphore asked(0);
    // Keeps the completion and signals, without answering, so the job stays in its reload until
    // the test answers.
    makeController([&](const std::string&, qm::BlockerReload::ReloadCompletion completion) {
        {
            const std::lock_guard lock(mutex);
            answer = std::move(completion);
        }
        asked.signal();
    });
    const JobCompletion completion;
    const auto handler = completion.handler();

    controller().reloadProfileRules(*profile, true, ReloadType::none, ReloadOperation::refresh, {},
                                    [&, handler](bool failed) {
                                        add("job");
                                        handler(failed);
                                    });
    // Queued right after the job; it must not run before the reload is answered.
    controller().ruleQueue().async([&] { add("behind"); });
    ASSERT_TRUE(asked.wait(60));
    EXPECT_FALSE(controller().reloading()) << "a waiting reload holds back no menu command";
    {
        const std::lock_guard lock(mutex);
        // Answered under the mutex, because the reloader stored the completion from the thread
        // that ran it.
        answer(std::nullopt);
    }
    waitForJobs();

    // The job's completion runs before the block queued behind it, as if the job itself had waited
    // for the answer.
    EXPECT_THAT(order, ElementsAre("job", "behind"));
    EXPECT_FALSE(std::get<0>(completion.arguments()));
    EXPECT_FALSE(controller().reloading());
}

// A reload that never answers fails the job once the wait is over, in real
// time whatever a test's clock says; the answer that comes later changes
// nothing.
TEST_F(RuleControllerTest, ReloadWithoutAnAnswerFailsAfterTheWait)
{
    // This manual clock is never advanced, so the 0.2-second wait must run on real time for the
    // job to fail at all.
    const platform::ManualDispatchClock standingStill;
    const auto profile = storeProfile("p1", {});
    qm::BlockerReload::ReloadCompletion lateAnswer;
    std::mutex lateAnswerMutex;
    makeController(
        [&](const std::string&, qm::BlockerReload::ReloadCompletion completion) {
            const std::lock_guard lock(lateAnswerMutex);
            lateAnswer = std::move(completion);
        },
        0.2);
    const platform::LogCapture log;
    const qmtest::ReloadActivityRecorder activity;

    EXPECT_THAT(runTogether({{profile, true, ReloadType::none, ReloadOperation::refresh}}),
                ElementsAre(true));
    // After the wait, the job must fail, log the missing answer, post "on" then "off", and leave
    // the queue empty.
    EXPECT_TRUE(log.contains("Content blocker reload did not answer"));
    EXPECT_THAT(activity.statuses(), ElementsAre(true, false));
    EXPECT_FALSE(controller().reloading());
    EXPECT_EQ(controller().queueSize(), 0);

    const std::lock_guard lock(lateAnswerMutex);
    ASSERT_TRUE(lateAnswer);
    // The late answer must change nothing; the test only checks that calling it is harmless.
    lateAnswer(std::nullopt);
}

// What a quit that dropped rule jobs may leave for the next start.
enum class Left {
    // Nothing changed after a clean quit.
    settled,
    addedRule,      // an added custom rule, its job dropped
    editedRule,     // an edited custom rule: the same number of rows
    switchedFamily, // a family switched on
    otherProfile,   // another profile's list served: an activation dropped
    staleList,      // the rows edited, the reload that would write the list dropped
    staleListBlockingOff,
    unappliedList, // the list written and asked for, the browser's last answer not come
    unappliedListBlockingOff,
};

struct StartCheckCase {
    std::string name;
    Left left;
    // reloads tells whether p1 is expected to be reloaded; rows is the compiled store expected
    // afterwards.
    bool reloads;
    Rows rows;

    // Lets gtest print a case by its name in failure messages.
    friend void PrintTo(const StartCheckCase& startCase, std::ostream* out)
    {
        *out << startCase.name;
    }
};

// "p1", with web media switched on and one active and one inactive custom
// rule, compiled, its list written and served, as a clean quit leaves it.
class RuleControllerStartCheckTest : public RuleControllerTest,
                                     public testing::WithParamInterface<StartCheckCase> {
protected:
    RuleControllerStartCheckTest()
    {
        storeProfile("p1", {ReloadType::wrMedia});
        storeCustomRules(
            {customRule("c1", "p1", "one", true), customRule("c2", "p1", "two", false)});
        controller().generateProfileRules("p1");
        waitForJobs();
        qm::SWProfileDatabase store("p1");
        // A false result means the list was written without an error.
        EXPECT_FALSE(qm::RuleListWriter::writeBlockerRules("p1", store));
        groupDefaults().setActiveProfileID("p1");
    }

    static qm::GroupDefaults groupDefaults() { return *qm::GroupDefaults::open(); }

    static void writeList(const std::string& blockerProfileID, std::string_view text)
    {
        // Writes the raw bytes of text as the profile's list file, in place of whatever it held.
        ASSERT_TRUE(platform::replaceFileContents(
            qmtest::ruleListFile(blockerProfileID),
            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    }

    // Runs the change in one transaction on the database queue, as the fixture's store helpers do,
    // for the update calls the fixture has no helper for.
    void inStoreTurn(const std::function<void()>& change)
    {
        m_database->queue().sync([&] {
            EXPECT_STORED(m_database->beginTransaction());
            change();
            EXPECT_STORED(m_database->commitTransaction());
        });
    }

    void leave(Left left)
    {
        // A one-rule list that differs from p1's compiled list, so a served or written copy of it
        // is out of step.
        constexpr std::string_view kOtherList =
            R"([{"action":{"type":"block"},"trigger":{"url-filter":"other"}}])";
        switch (left) {
        case Left::settled:
            break;
        case Left::addedRule:
            storeCustomRules({customRule("c3", "p1", "three", true)});
            break;
        case Left::editedRule:
            inStoreTurn([&] {
                EXPECT_STORED(
                    m_database->updateCustomRules({customRule("c1", "p1", "uno", true)}, false));
            });
            break;
        case Left::switchedFamily: {
            auto profile = m_database->getBlockerProfile("p1").value();
            profile->setWrImages(1);
            inStoreTurn(
                [&] { EXPECT_STORED(m_database->updateBlockerProfiles({profile}, false)); });
            break;
        }
        case Left::otherProfile:
            writeList("p0", kOtherList);
            groupDefaults().setActiveProfileID("p0");
            break;
        case Left::staleList:
            writeList("p1", kOtherList);
            break;
        case Left::staleListBlockingOff:
            writeList("p1", kOtherList);
            groupDefaults().setBlockingStatus(qm::GroupDefaults::BlockingStatus::off);
            break;
        case Left::unappliedList:
            groupDefaults().setBlockerReloadPending(true);
            break;
        case Left::unappliedListBlockingOff:
            groupDefaults().setBlockingStatus(qm::GroupDefaults::BlockingStatus::off);
            groupDefaults().setBlockerReloadPending(true);
            break;
        }
    }
};

const Rows kSettledRows{{"5/wr_media/block", 1}, {"4/c1/one", 1}};

TEST_P(RuleControllerStartCheckTest, BringsTheActiveProfileInStepOrLeavesItAlone)
{
    const auto& expected = GetParam();
    leave(expected.left);
    const qmtest::ReloadActivityRecorder activity;
    const JobCompletion completion;

    // The check is asked about "p1", even in the case where p0 was left as the active profile.
    controller().verifyActiveProfileRules("p1", completion.handler());

    ASSERT_TRUE(pumpUntilCompleted(completion));
    EXPECT_FALSE(std::get<0>(completion.arguments()));
    // When a reload is expected, it is a single reload of p1 with an "on" and an "off" status;
    // otherwise there is no reload and no status at all.
    const auto reloads =
        expected.reloads ? std::vector<std::string>{"p1"} : std::vector<std::string>{};
    const auto statuses = expected.reloads ? std::vector<bool>{true, false} : std::vector<bool>{};
    EXPECT_EQ(m_reloader.reloads(), reloads);
    EXPECT_EQ(activity.statuses(), statuses);
    EXPECT_EQ(compiledRows("p1"), expected.rows);
    EXPECT_EQ(controller().queueSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Quits, RuleControllerStartCheckTest,
    testing::Values(
        StartCheckCase{"Settled", Left::settled, false, kSettledRows},
        StartCheckCase{"AddedRule",
                       Left::addedRule,
                       true,
                       {{"5/wr_media/block", 1}, {"4/c1/one", 1}, {"4/c3/three", 1}}},
        StartCheckCase{
            "EditedRule", Left::editedRule, true, {{"5/wr_media/block", 1}, {"4/c1/uno", 1}}},
        StartCheckCase{"SwitchedFamily",
                       Left::switchedFamily,
                       true,
                       {{"5/wr_images/block", 1}, {"5/wr_media/block", 1}, {"4/c1/one", 1}}},
        StartCheckCase{"OtherProfileServed", Left::otherProfile, true, kSettledRows},
        StartCheckCase{"StaleList", Left::staleList, true, kSettledRows},
        StartCheckCase{"StaleListWhileBlockingIsOff", Left::staleListBlockingOff, false,
                       kSettledRows},
        StartCheckCase{"ListNotYetApplied", Left::unappliedList, true, kSettledRows},
        StartCheckCase{"ListNotYetAppliedWhileBlockingIsOff", Left::unappliedListBlockingOff, true,
                       kSettledRows}),
    [](const testing::TestParamInfo<StartCheckCase>& paramInfo) { return paramInfo.param.name; });

TEST_F(RuleControllerTest, StartCheckOfAProfileWithNothingToCompileMakesNoStore)
{
    // Nothing is switched on and there are no custom rules, so the check has nothing to compile.
    storeProfile("empty", {});
    const JobCompletion completion;

    controller().verifyActiveProfileRules("empty", completion.handler());

    ASSERT_TRUE(pumpUntilCompleted(completion));
    EXPECT_TRUE(m_reloader.reloads().empty());
    EXPECT_FALSE(
        controller().profilesFileHandler().fileExists(qm::profileRulesDatabaseFileName("empty")));
}

// A store that cannot be read is never taken for one without rules: the
// recompilation keeps the compiled rows.
TEST_F(RuleControllerTest, RecompilationKeepsTheRowsWhenTheCustomRulesCannotBeRead)
{
    storeProfile("p1", {ReloadType::wrMedia});
    storeCustomRules({customRule("c1", "p1", "one", true)});
    controller().generateProfileRules("p1");
    waitForJobs();
    // c2 is stored only after the first compilation, so a successful recompilation would add
    // "4/c2/two".
    storeCustomRules({customRule("c2", "p1", "two", true)});
    const platform::LogCapture log;
    {
        // With the fault seam installed, the exclusive lock makes every read of the store fail as
        // busy at once.
        const qmtest::ScopedStoreLock lock(m_database->path(), qmtest::StoreLock::exclusive);
        ASSERT_TRUE(lock.held());
        controller().generateProfileRules("p1");
        waitForJobs();
    }

    // The rows from before the lock are kept; c2's row is not added.
    EXPECT_EQ(compiledRows("p1"), (Rows{{"5/wr_media/block", 1}, {"4/c1/one", 1}}));
    EXPECT_TRUE(log.contains("The rules of p1 could not be read; their compiled rules are kept"));
}

TEST_F(RuleControllerTest, FilterTextEscapesAndUnescapes)
{
    // Only the characters shown here to be escaped are escaped: "." and "?" are, while "*", "$",
    // brackets and parentheses pass through unchanged.
    EXPECT_EQ(qm::RuleController::escapeData("a.b?c"), "a\\.b\\?c");
    EXPECT_EQ(qm::RuleController::escapeData("*$()[]"), "*$()[]");
    // A backslash is doubled; unescapeData undoes that, and the round trip through both returns
    // "^", "+" and "|" unchanged.
    EXPECT_EQ(qm::RuleController::escapeData("\\."), "\\\\.");
    EXPECT_EQ(qm::RuleController::unescapeData("\\\\."), "\\.");
    EXPECT_EQ(qm::RuleController::unescapeData(qm::RuleController::escapeData("^a+b|c")), "^a+b|c");
}

} // namespace

TEST_F(RuleControllerTest, WaitingRecompilationIsQueuedOnceAndReadsTheProfileWhenItRuns)
{
    storeProfile("p2", {ReloadType::wrMedia});
    holdQueue();
    // true means the request was queued. A second request for p1 while the first still waits gives
    // false, while p2 queues on its own.
    EXPECT_TRUE(controller().generateProfileRules("p1"));
    EXPECT_FALSE(controller().generateProfileRules("p1"));
    EXPECT_TRUE(controller().generateProfileRules("p2"));
    // Stored after queueing: the waiting recompilation finds it.
    storeProfile("p1", {ReloadType::wrScripts});
    release();
    waitForJobs();

    EXPECT_EQ(compiledRows("p1"), (Rows{{"5/wr_scripts/block", 1}}));
    // p2's single web-media row.
    EXPECT_EQ(qm::SWProfileDatabase("p2").getProfileRulesCount(), 1);
    // Once started, a new request queues again.
    EXPECT_TRUE(controller().generateProfileRules("p1"));
    waitForJobs();
}
