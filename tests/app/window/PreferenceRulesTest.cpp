// The Built-in Rules page: the grid's tags, the version gate, the reset, a
// language switched on through to the browser's applied list, and quick or
// failing saves off the main thread.

#include "CompilerTestSupport.h"
#include "WindowTestSupport.h"
#include "app/state/AppState.h"
#include "app/window/PreferenceRulesViewController.h"
#include "app/window/PreferenceTabViewController.h"
#include "compiler/RuleController.h"
#include "platform/DelayedDispatch.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "storage/SWProfileDatabase.h"
#include "support/Stored.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>

#include <gtest/gtest.h>

namespace {

using qm::PreferenceRulesViewController;
using qmtest::waitUntil;
using namespace std::chrono_literals;

// Reads the "languages" dictionary of the preferences from a freshly opened state file; a missing
// dictionary, code or integer value gives nullopt, which callers turn into 0 or 1 with value_or.
std::optional<std::int64_t> storedLanguage(std::string_view code)
{
    const auto state = qm::AppState::open(qm::AppState::stateFilePath());
    return state->read([code](const qm::AppStateData& data) -> std::optional<std::int64_t> {
        const auto* languages = data.preferences.find("languages");
        const auto* switches = languages ? languages->get<platform::PlistDictionary>() : nullptr;
        const auto* value = switches ? switches->find(code) : nullptr;
        return value ? value->integerValue() : std::nullopt;
    });
}

// Holds the rule queue until destroyed, so that work posted meanwhile waits.
class RuleQueueHold {
public:
    explicit RuleQueueHold(platform::DispatchQueue& queue)
    {
        // The posted task blocks on a shared copy of the promise's future, held by the lambda
        // itself, so it stays valid after the hold is gone.
        queue.async([opened = m_opened.get_future().share()] { opened.wait(); });
    }
    // Setting the value releases the blocked task, so leaving the hold's scope lets the queued
    // work run.
    ~RuleQueueHold() { m_opened.set_value(); }
    RuleQueueHold(const RuleQueueHold&) = delete;
    RuleQueueHold& operator=(const RuleQueueHold&) = delete;

private:
    std::promise<void> m_opened;
};

class PreferenceRulesTest : public qmtest::WindowTest {
protected:
    PreferenceRulesViewController& rulesPage()
    {
        // The hub is started only if the test has not started one already.
        if (!m_hub) {
            startHub();
        }
        // Each call builds a new preferences controller, replacing the previous one.
        m_preferences = std::make_unique<qm::PreferenceTabViewController>(windowHub());
        m_preferences->showWindow();
        return *m_preferences->rulesPage();
    }

    QCheckBox* box(std::string_view code)
    {
        // Boxes are found by object name, "language_" plus the code, as "language_vi" for tag 20.
        return m_preferences->rulesPage()->findChild<QCheckBox*>(QStringLiteral("language_") +
                                                                 QString::fromLatin1(code));
    }

    // Stores the profile with ads on and compiles it.
    void blockAds(const std::string& blockerProfileID)
    {
        // Starts from the stored profile when there is one, so its other fields are kept;
        // otherwise a new profile takes its ID as its name.
        auto profile = std::make_shared<qm::BlockerProfile>();
        if (const auto stored = storedProfile(blockerProfileID)) {
            profile = std::make_shared<qm::BlockerProfile>(stored->copy());
            profile->setAtAds(1);
            EXPECT_STORED(hub().dataWrapper().updateBlockerProfilesDetails({profile}));
        } else {
            profile->setBlockerProfileID(blockerProfileID);
            profile->setName(blockerProfileID);
            profile->setAtAds(1);
            EXPECT_STORED(hub().dataWrapper().addBlockerProfilesDetails({profile}));
        }
        static_cast<void>(hub().ruleController().generateProfileRules(blockerProfileID));
    }

    // Clicks the box and counts the reload jobs still waiting when the rule
    // queue gets past the click's work: those that the click's rebuild
    // queued. The queue is held meanwhile, so that no job runs before the
    // count.
    std::optional<std::int64_t> reloadJobsQueuedByAClickOn(std::string_view code)
    {
        auto& controller = hub().ruleController();
        // -1 marks "not counted yet"; the value is shared and atomic because the rule queue writes
        // it while this thread polls it.
        auto size = std::make_shared<std::atomic<std::int64_t>>(-1);
        {
            const RuleQueueHold hold(controller.ruleQueue());
            // The click's work lands behind the hold, and the counting task behind that, so the
            // count sees every job the click queued.
            box(code)->click();
            controller.ruleQueue().async([&controller, size] { *size = controller.queueSize(); });
        }
        // nullopt when the count never arrives within waitUntil's limit.
        if (!waitUntil([size] { return *size >= 0; })) {
            return std::nullopt;
        }
        return size->load();
    }

    std::unique_ptr<qm::PreferenceTabViewController> m_preferences;
};

// The tests whose rule jobs reload the content blocker, which asks the
// browser twice, seconds apart: the delay passes on a manual clock that the
// waits move on. A suite of its own, so that its batch runs beside the other.
class PreferenceRulesReloadTest : public PreferenceRulesTest {
protected:
    bool waitForReloads()
    {
        // Each wait round advances the manual clock three seconds when something waits on it, so
        // the browser's delayed second ask fires without real delay.
        return waitForRuleJobs([this] {
            if (m_clock.waitingCount() > 0) {
                m_clock.advance(3);
            }
        });
    }

    void activate(const std::string& blockerProfileID)
    {
        // Reloads the stored profile as an activation, then waits until every job and delayed ask
        // is done.
        hub().ruleController().reloadProfileRules(*storedProfile(blockerProfileID), true,
                                                  qm::ReloadType::profile,
                                                  qm::ReloadOperation::activate, {}, nullptr);
        ASSERT_TRUE(waitForReloads());
    }

    platform::ManualDispatchClock m_clock;
};

TEST_F(PreferenceRulesTest, TagsNameTheirLanguagesRowByRow)
{
    struct Case {
        int tag;
        std::optional<std::string_view> code;
    };
    // Tags 0 to 20 name the languages; 21 and -1 fall outside and give no code.
    for (const auto& [tag, code] : std::vector<Case>{{0, "ar"},
                                                     {3, "cs"},
                                                     {4, "nl"},
                                                     {6, "de"},
                                                     {19, "tr"},
                                                     {20, "vi"},
                                                     {21, std::nullopt},
                                                     {-1, std::nullopt}}) {
        EXPECT_EQ(PreferenceRulesViewController::languageCodeForTag(tag), code) << tag;
    }
    auto& page = rulesPage();
    ASSERT_TRUE(page.checkBoxWithTag(20));
    EXPECT_EQ(page.checkBoxWithTag(20)->objectName(), "language_vi");
    EXPECT_EQ(page.gridView()->itemAtPosition(5, 0)->widget(), page.checkBoxWithTag(20));
    EXPECT_EQ(page.gridView()->itemAtPosition(5, 1), nullptr);
    // No box exists past tag 20.
    EXPECT_EQ(page.checkBoxWithTag(21), nullptr);
}

TEST_F(PreferenceRulesTest, BelowMacOS11_5AClickIsRefusedAndUndone)
{
    // The override reports 11.4, just below the 11.5 the page requires.
    platform::ScopedSystemOverride system({.operatingSystemVersion = {11, 4, 0}});
    rulesPage();
    box("de")->click();

    ASSERT_EQ(m_alerts->shown().size(), 1u);
    EXPECT_EQ(m_alerts->shown()[0].messageText, "Feature Not Available");
    EXPECT_EQ(m_alerts->shown()[0].informativeText,
              "This feature is available on macOS 11.5 or above.");
    EXPECT_FALSE(box("de")->isChecked());
    EXPECT_EQ(storedLanguage("de").value_or(0), 0);
    // Nothing was queued: the refusal comes before any save or rebuild.
    EXPECT_EQ(hub().ruleController().queueSize(), 0);
}

TEST_F(PreferenceRulesTest, ALanguageIsStoredAndWithoutLanguageFamiliesNothingRecompiles)
{
    rulesPage();
    // No profile has a family that uses languages, so the click queues no reload.
    EXPECT_EQ(reloadJobsQueuedByAClickOn("vi"), 0);
    ASSERT_TRUE(waitForRuleJobs());
    EXPECT_EQ(storedLanguage("vi"), 1);
    box("vi")->click();
    ASSERT_TRUE(waitForRuleJobs());
    EXPECT_EQ(storedLanguage("vi"), 0);
}

TEST_F(PreferenceRulesTest, ResetDoesNothingWithEnglishOnlyElseSwitchesEverythingOff)
{
    auto& page = rulesPage();
    // The marker is put in the state only in memory; had the reset with only English on saved the
    // state, it would reach the file.
    hub().appState().update(
        [](qm::AppStateData& data) { data.preferences.set("unsavedMark", std::int64_t{1}); });
    page.resetButton()->click();
    ASSERT_TRUE(waitForRuleJobs());
    const auto state = qm::AppState::open(qm::AppState::stateFilePath());
    EXPECT_FALSE(state->read([](const qm::AppStateData& data) {
        return data.preferences.find("unsavedMark") != nullptr;
    })) << "saved";

    box("de")->click();
    box("ja")->click();
    page.resetButton()->click();
    ASSERT_TRUE(waitForRuleJobs());
    for (const auto code : qm::AppStateData::languageCodes) {
        // value_or(1) makes a missing entry fail as well: every language must be stored as 0.
        EXPECT_EQ(storedLanguage(code).value_or(1), 0) << code;
    }
    EXPECT_FALSE(box("de")->isChecked());
    EXPECT_FALSE(box("ja")->isChecked());
}

TEST_F(PreferenceRulesReloadTest, GermanReachesTheActiveListAndAProfileActivatedLater)
{
    startHub();
    blockAds("defaultProfile");
    blockAds("otherProfile");
    activate("defaultProfile");
    // Before any language is on, the applied list must lack "adscale", the entry German brings in.
    const auto english = qmtest::appliedList();
    ASSERT_TRUE(english);
    ASSERT_EQ(english->find("adscale"), std::string::npos);
    const auto englishRows = qm::SWProfileDatabase("defaultProfile").getProfileRulesCount();

    rulesPage();
    // Both profiles block ads, and the click's rebuild must queue at least two reload jobs.
    EXPECT_GE(reloadJobsQueuedByAClickOn("de"), 2);
    ASSERT_TRUE(waitForReloads());
    EXPECT_GT(qm::SWProfileDatabase("defaultProfile").getProfileRulesCount(), englishRows);
    const auto german = qmtest::appliedList();
    ASSERT_TRUE(german);
    EXPECT_NE(german->find("adscale"), std::string::npos);
    EXPECT_TRUE(m_alerts->shown().empty());

    // otherProfile was compiled before German was on and still picks it up when activated
    // afterwards.
    activate("otherProfile");
    const auto other = qmtest::appliedList();
    ASSERT_TRUE(other);
    EXPECT_NE(other->find("adscale"), std::string::npos);
}

// The click only changes the state and queues: the save and the rebuild wait
// for the rule queue, run in the clicks' order and end as the last click left
// the box.
TEST_F(PreferenceRulesReloadTest, QuickClicksEndSavedAndCompiledAsTheLastOneLeftTheBox)
{
    startHub();
    blockAds("defaultProfile");
    activate("defaultProfile");
    const auto englishRows = qm::SWProfileDatabase("defaultProfile").getProfileRulesCount();
    rulesPage();

    struct Round {
        int clicks;
        bool german;
    };
    // Two clicks bring the box back off and three leave it on; the hold keeps every save and
    // rebuild waiting until the checks inside are done.
    for (const auto& [clicks, german] : {Round{2, false}, Round{3, true}}) {
        {
            const RuleQueueHold hold(hub().ruleController().ruleQueue());
            for (int click = 0; click < clicks; ++click) {
                box("de")->click();
            }
            EXPECT_EQ(box("de")->isChecked(), german) << clicks;
            // The box already shows the last click while the file has no German entry, as the
            // saves wait behind the hold.
            EXPECT_EQ(storedLanguage("de").value_or(0), 0) << "saved on the main thread";
        }
        ASSERT_TRUE(waitForReloads());
        EXPECT_EQ(storedLanguage("de"), german ? 1 : 0) << clicks;
        const auto rows = qm::SWProfileDatabase("defaultProfile").getProfileRulesCount();
        // The rows rise above the English count only when German ends on.
        EXPECT_EQ(rows > englishRows, german) << clicks;
        const auto applied = qmtest::appliedList();
        ASSERT_TRUE(applied);
        EXPECT_EQ(applied->find("adscale") != std::string::npos, german) << clicks;
    }
    EXPECT_TRUE(m_alerts->shown().empty());
}

// A save that fails is logged, as every failed save of the state; the rules
// still follow the box.
TEST_F(PreferenceRulesReloadTest, AFailedSaveIsLoggedAndTheRulesStillFollowTheClick)
{
    startHub();
    blockAds("defaultProfile");
    activate("defaultProfile");
    const auto englishRows = qm::SWProfileDatabase("defaultProfile").getProfileRulesCount();
    rulesPage();
    // A directory where the state file goes cannot be replaced by a rename.
    const auto stateFile = hub().appState().filePath();
    // A non-empty directory takes the state file's place, so the save's rename fails.
    std::filesystem::remove(stateFile);
    std::filesystem::create_directories(stateFile / "occupied");

    const platform::LogCapture log;
    box("de")->click();
    ASSERT_TRUE(waitForReloads());

    // The failed save is logged exactly once, and no alert is shown for it.
    EXPECT_EQ(log.count("FileHandler archiveData error"), 1u);
    EXPECT_TRUE(box("de")->isChecked());
    EXPECT_GT(qm::SWProfileDatabase("defaultProfile").getProfileRulesCount(), englishRows);
    EXPECT_TRUE(m_alerts->shown().empty());
}

} // namespace
