// A click on a rule language of the preferences, offscreen, over the
// program's hub in a home of its own (sync off) holding 1,000 profiles, 100
// of them with ads on: the time the click holds the main thread, from the
// box's click to its return. CPU is the main thread's. The save and the
// recompilations it queues run between the clicks, outside the timing.

#include "HeadlessHub.h"
#include "OffscreenBenchmarks.h"
#include "StoreSetUp.h"
#include "app/core/AppController.h"
#include "app/window/AppControllerWindowHub.h"
#include "app/window/PreferenceRulesViewController.h"
#include "compiler/RuleController.h"
#include "model/BlockerProfile.h"
#include "storage/SWDataWrapper.h"

#include <QCheckBox>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWaitMs = 600'000;
constexpr int kStoredProfiles = 1'000;
constexpr int kProfilesWithAds = 100;

// The started hub with the stored profiles and the languages page over it.
class Fixture {
public:
    Fixture()
        : m_hub(qmbench::startHeadlessHub(kWaitMs))
        , m_windowHub(
              qm::AppControllerWindowHub::make(m_hub, std::make_shared<qm::InterfaceState>()))
    {
        std::vector<qm::BlockerProfilePtr> profiles;
        for (int index = 0; index < kStoredProfiles; ++index) {
            auto profile = std::make_shared<qm::BlockerProfile>();
            profile->setBlockerProfileID("stored" + std::to_string(index));
            profile->setName("Profile " + std::to_string(index));
            profile->setAtAds(index < kProfilesWithAds ? 1 : 0);
            profiles.push_back(std::move(profile));
        }
        qmbench::stored(m_hub->dataWrapper().addBlockerProfilesDetails(profiles));
        m_page = std::make_unique<qm::PreferenceRulesViewController>(*m_windowHub);
        m_page->show();
    }

    QCheckBox& germanBox() const
    {
        return *m_page->findChild<QCheckBox*>(QStringLiteral("language_de"));
    }

    // Waits until the rule queue has run every job queued so far and every
    // job those queued.
    bool waitForRuleJobs()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto& queue = m_hub->ruleController().ruleQueue();
        queue.async([&queue, done] { queue.async([done] { *done = true; }); });
        return qmbench::waitFor([done] { return done->load(); }, kWaitMs);
    }

private:
    std::shared_ptr<qm::AppController> m_hub;
    std::shared_ptr<qm::AppControllerWindowHub> m_windowHub;
    std::unique_ptr<qm::PreferenceRulesViewController> m_page;
};

using BenchFixture = qmbench::SharedFixture<Fixture>;

void BM_LanguageClick(benchmark::State& state)
{
    Fixture& shown = BenchFixture::get();
    QCheckBox& box = shown.germanBox();
    for (auto _ : state) {
        box.click();
        state.PauseTiming();
        if (!shown.waitForRuleJobs()) {
            state.SkipWithError("the recompilations did not end");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["profiles"] = kStoredProfiles;
    state.counters["withAds"] = kProfilesWithAds;
}
BENCHMARK(BM_LanguageClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    return qmbench::runOffscreenBenchmarks(argc, argv, BenchFixture::reset);
}
