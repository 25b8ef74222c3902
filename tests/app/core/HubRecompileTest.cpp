// The hub's one recompile-and-reload entry: which profile, which families,
// reload or not, and who hears the result.

#include "HubTestSupport.h"
#include "RecordingReloader.h"
#include "app/core/RecompileRequest.h"
#include "platform/Clock.h"
#include "support/CompletionRecorder.h"

#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qm::BlockerListReload;
using qm::FailureReport;
using qm::ReloadOperation;
using qm::ReloadType;
using qm::StatusRefresh;
using testing::ElementsAre;
using testing::IsEmpty;
using Completion = qmtest::CompletionRecorder<bool>;

// "p1" is active, "p2" another profile; the browser rejects every reload.
// The stored status starts from times 10 and 20 and no page-reload request;
// the clock reads 500.
class HubRecompileTest : public qmtest::HubTest {
protected:
    // The reloader is installed before startup and set to reject only once startup has settled.
    // The stored status then gets timestamps 10 and 20 and no page-reload request, so each field a
    // request writes can be told from what it leaves alone.
    HubRecompileTest()
    {
        leaveStateOfThisBuild();
        m_services.useReloader(m_reloader.reloader(), qm::RuleController::kReloadWaitSeconds);
        addProfile("defaultProfile", "Default Profile");
        addProfile("p1", "One");
        addProfile("p2", "Two");
        storeActiveProfileID("p1");
        startHubAndSettle();
        // The reloads made during startup are the baseline that newReloads() skips.
        m_reloadsBefore = m_reloader.reloads().size();
        m_reloader.reject();
        auto sharedData = storedSharedData();
        sharedData.setTimestamps("10.000000,20.000000");
        sharedData.setReload(0);
        storeSharedData(sharedData);
    }

    void select(const std::string& blockerProfileID)
    {
        m_hub->setSelectedProfile(m_hub->database().getBlockerProfile(blockerProfileID).value());
    }

    std::vector<std::string> newReloads() const
    {
        const auto all = m_reloader.reloads();
        return {all.begin() + static_cast<std::ptrdiff_t>(m_reloadsBefore), all.end()};
    }

    qmtest::RecordingReloader m_reloader;
    std::size_t m_reloadsBefore = 0;
    // The clock reads a fixed 500, which the stored timestamps show as 500.000000.
    platform::ScopedClockOverride m_now{[] { return 500.0; }};
};

// One request and what it should leave. With every reload rejected, reloads also predicts the
// completion's argument, because only a reload can fail.
struct RequestCase {
    std::string name;
    std::string selectedProfileID;
    ReloadType reloadType;
    ReloadOperation reloadOperation;
    BlockerListReload reload;
    StatusRefresh statusRefresh;
    FailureReport failureReport;
    // What the failing reload's request leaves.
    bool reloads;
    std::string timestamps;
    std::int64_t pageReload;
    bool alerted;

    friend void PrintTo(const RequestCase& requestCase, std::ostream* out)
    {
        *out << requestCase.name;
    }
};

class HubRecompileRequestTest : public HubRecompileTest,
                                public testing::WithParamInterface<RequestCase> {};

// The request always names the active profile p1. The selected profile matters only to
// BlockerListReload::whenSelectedIsActive, which reloads only when p1 is also the selected one.
TEST_P(HubRecompileRequestTest, ReloadsRefreshesAndReportsAsAsked)
{
    const auto& c = GetParam();
    select(c.selectedProfileID);
    const Completion completion;

    m_hub->recompileService().recompileAndReload({.profile = m_hub->activeProfile(),
                                                  .reloadType = c.reloadType,
                                                  .reloadOperation = c.reloadOperation,
                                                  .reload = c.reload,
                                                  .statusRefresh = c.statusRefresh,
                                                  .failureReport = c.failureReport,
                                                  .completion = completion.handler()});
    // Waits for the completion on the rule queue, then pumps the main queue so alerts posted there
    // have run before they are counted.
    ASSERT_TRUE(settle([&] { return completion.callCount() > 0; }));
    m_main.pump();

    EXPECT_EQ(completion.callCount(), 1);
    EXPECT_EQ(std::get<0>(completion.arguments()), c.reloads) << "only a reload fails";
    // The one reload, when there is one, names the active profile p1 whichever profile is
    // selected.
    EXPECT_EQ(newReloads(),
              c.reloads ? std::vector<std::string>{"p1"} : std::vector<std::string>{});
    const auto stored = storedSharedData();
    EXPECT_EQ(stored.timestamps(), c.timestamps);
    EXPECT_EQ(stored.reload(), c.pageReload);
    EXPECT_EQ(m_alerts->alerts().size(), c.alerted ? 1u : 0u);
}

// Traced cases: websitesStatus sets the first timestamp to 500 and websitesStatusAndPage also sets
// the page reload to 1. pageEdit sets the second timestamp to 500; it also sets the first one and
// the page reload only when the selected profile is the active one. Only FailureReport::user
// alerts, and only when the reload failed. The last case selects p2, so whenSelectedIsActive skips
// the reload, nothing fails and nothing is alerted.
INSTANTIATE_TEST_SUITE_P(
    Requests, HubRecompileRequestTest,
    testing::Values(
        RequestCase{"ReloadLeftToTheCompletion", "p1", ReloadType::profile,
                    ReloadOperation::activate, BlockerListReload::always, StatusRefresh::none,
                    FailureReport::nobody, true, "10.000000,20.000000", 0, false},
        RequestCase{"LanguageRebuild", "p2", ReloadType::atAds, ReloadOperation::add,
                    BlockerListReload::always, StatusRefresh::none, FailureReport::user, true,
                    "10.000000,20.000000", 0, true},
        RequestCase{"ActiveProfileReload", "p2", ReloadType::profile, ReloadOperation::activate,
                    BlockerListReload::always, StatusRefresh::websitesStatus, FailureReport::nobody,
                    true, "500.000000,20.000000", 0, false},
        RequestCase{"Activation", "p2", ReloadType::profile, ReloadOperation::activate,
                    BlockerListReload::always, StatusRefresh::websitesStatusAndPage,
                    FailureReport::user, true, "500.000000,20.000000", 1, true},
        RequestCase{"RefreshOfTheSelectedActiveProfile", "p1", ReloadType::profile,
                    ReloadOperation::refresh, BlockerListReload::whenSelectedIsActive,
                    StatusRefresh::pageEdit, FailureReport::user, true, "500.000000,500.000000", 1,
                    true},
        RequestCase{"EditWhileAnotherIsSelected", "p2", ReloadType::wrImages, ReloadOperation::add,
                    BlockerListReload::whenSelectedIsActive, StatusRefresh::pageEdit,
                    FailureReport::user, false, "10.000000,500.000000", 0, false}),
    [](const testing::TestParamInfo<RequestCase>& paramInfo) { return paramInfo.param.name; });

// Without a profile the completion runs synchronously with false and nothing is reloaded. The
// status refresh still runs: the first timestamp becomes 500.
TEST_F(HubRecompileTest, ARequestWithoutAProfileEndsAtOnceAsNotFailed)
{
    const Completion completion;

    m_hub->recompileService().recompileAndReload({.profile = nullptr,
                                                  .statusRefresh = StatusRefresh::websitesStatus,
                                                  .completion = completion.handler()});

    EXPECT_EQ(completion.callCount(), 1) << "on the caller's thread, before the call returns";
    EXPECT_FALSE(std::get<0>(completion.arguments()));
    EXPECT_THAT(newReloads(), IsEmpty());
    EXPECT_EQ(storedSharedData().timestamps(), "500.000000,20.000000");
    // Pumping first makes the empty alert list mean that nothing was posted to the main queue
    // either.
    m_main.pump();
    EXPECT_THAT(m_alerts->alerts(), IsEmpty());
}

} // namespace
