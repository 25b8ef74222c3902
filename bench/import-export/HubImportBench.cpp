// A custom-rules file of 50,000 rules imported into a profile end to end, as
// the application runs it: classified by the service, confirmed, parsed,
// merged through the hub's persistence front end, ended. Beside it, the front
// end's own adding of the same rules, so that the import's cost over the
// store writes shows (target: at most one second more), alone and in pairs.

#include "BenchmarkHome.h"
#include "BenchmarkRules.h"
#include "HeadlessInterfaces.h"
#include "SideBySide.h"
#include "StoreSetUp.h"
#include "app/core/AppController.h"
#include "app/core/AppServices.h"
#include "app/core/AppStateProvider.h"
#include "app/core/SyncService.h"
#include "app/import-export/HubFileDataHandler.h"
#include "app/state/AppState.h"
#include "model/ExportFile.h"
#include "model/Generator.h"
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/MainQueue.h"
#include "storage/FileHandler.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWRuleDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SWSharedDatabase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kRuleCount = 50'000;

// The benchmark runs with sync off: nothing is journalled.
class SyncOff final : public qm::SyncService {
public:
    void setRemoteNotificationCallbacks(qm::RemoteNotificationCallbacks) override {}
    void changeNotificationRegistration(bool) override {}
    void setSyncNotification(bool) override {}
    qm::SyncStatus status() const override { return qm::SyncStatus::off; }
    std::int64_t accountStatus() const override { return 0; }
    bool journalsLocalChanges() const override { return false; }
    void stopPasses() override {}
    qm::StoreResult recoverStores(qm::ReplacedStores) override { return {}; }
};

class Services final : public qm::AppServices {
public:
    qm::AppState& appState() override { return qm::AppState::sharedInstance(); }
    qm::SWDataDatabase& dataDatabase() override { return m_data; }
    qm::SWSearchDatabase& searchDatabase() override { return m_search; }
    qm::SWCloudDatabase& cloudDatabase() override { return m_cloud; }
    qm::SWSharedDatabase& sharedDatabase() override { return m_shared; }
    qm::RuleController& ruleController() override { return m_ruleController; }
    qm::SyncService& cloudController() override { return m_syncOff; }
    platform::DistributedNotificationCenter& distributedCenter() override { return m_center; }

private:
    qm::SWDataDatabase m_data;
    qm::SWSearchDatabase m_search;
    qm::SWCloudDatabase m_cloud;
    qm::SWSharedDatabase m_shared;
    qm::SWRuleDatabase m_rules;
    qm::AppStateProvider m_ruleSettings{qm::AppState::sharedInstance()};
    qm::RuleController m_ruleController{m_data, m_rules, m_ruleSettings,
                                        qm::RuleController::companionReloader()};
    SyncOff m_syncOff;
    platform::DistributedNotificationCenter m_center;
};

class EndCounter final : public qm::FileDataHandlerDelegate {
public:
    void fileOperationEnded(const qm::FileOperationEnd& end) override
    {
        succeeded = end.outcome == qm::FileOperationEnd::Outcome::succeeded;
        ended = true;
    }
    std::atomic<bool> ended = false;
    std::atomic<bool> succeeded = false;
};

// The hub over a home of the benchmark's own, and the rules file.
class Bench {
public:
    Bench()
    {
        qm::Generator::setUpDigest();
        m_hub = qm::AppController::make(m_services, qmtools::headlessInterfaces());
        const auto file =
            qm::ExportFile::customRulesFile(qmbench::makeCustomRules(kRuleCount, "x"));
        if (!qm::FileHandler::writeToURL(m_file, file, false)) {
            std::abort();
        }
    }

    // A new, empty profile, selected.
    qm::BlockerProfilePtr freshProfile()
    {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->generate();
        qmbench::stored(m_hub->dataWrapper().addBlockerProfilesDetails({profile}));
        m_hub->setSelectedProfile(profile);
        return profile;
    }

    // Until the work an earlier run left behind has ended: the rule queue's
    // jobs (an import's recompilation) and the search rows written behind.
    void waitForEarlierWork()
    {
        m_hub->searchDatabase().waitForWritesBehind();
        const auto done = std::make_shared<std::atomic<bool>>(false);
        m_hub->ruleController().ruleQueue().async([done] { *done = true; });
        while (!*done) {
            platform::mainQueue().pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::shared_ptr<qm::AppController>& hub() { return m_hub; }
    const std::filesystem::path& file() const { return m_file; }

private:
    qmbench::BenchmarkHome m_home;
    Services m_services;
    std::shared_ptr<qm::AppController> m_hub;
    std::filesystem::path m_file = m_home.path() / "Rules.quillmere";
};

Bench& bench()
{
    static Bench made;
    return made;
}

// The import of the file into a fresh profile, end to end: its seconds;
// nothing when it failed.
std::optional<double> timedImport(Bench& setup)
{
    const auto profile = setup.freshProfile();
    setup.waitForEarlierWork();
    const auto delegate = std::make_shared<EndCounter>();
    const auto handler = qm::HubFileDataHandler::make(setup.hub());
    handler->setDelegate(delegate);
    const double seconds = qmbench::secondsOf([&] {
        handler->importData(setup.file());
        while (!delegate->ended) {
            platform::mainQueue().pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    if (!delegate->succeeded ||
        setup.hub()->database().getCustomRulesCount(*profile->blockerProfileID()) != kRuleCount) {
        return std::nullopt;
    }
    return seconds;
}

// The front end's adding of the same rules into a fresh profile: its seconds.
double timedAdding(Bench& setup)
{
    const auto profile = setup.freshProfile();
    setup.waitForEarlierWork();
    auto rules = qmbench::makeCustomRules(kRuleCount, *profile->blockerProfileID());
    return qmbench::secondsOf(
        [&] { qmbench::stored(setup.hub()->dataWrapper().addCustomRulesDetails(rules)); });
}

void BM_TypeTwoImportEndToEnd(benchmark::State& state)
{
    auto& setup = bench();
    for (auto _ : state) {
        const auto seconds = timedImport(setup);
        if (!seconds) {
            state.SkipWithError("not imported");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_TypeTwoImportEndToEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FrontEndAddsTheRules(benchmark::State& state)
{
    auto& setup = bench();
    for (auto _ : state) {
        state.SetIterationTime(timedAdding(setup));
    }
}
BENCHMARK(BM_FrontEndAddsTheRules)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Both in pairs, the one going first alternating: the import's time over
// the adding's ("extra_ms", target at most 1000), its median with the
// lowest and highest pair beside it.
void BM_ImportBesideAdding(benchmark::State& state)
{
    auto& setup = bench();
    qmbench::SideBySide pairs("import", "adding");
    std::vector<double> extras;
    for (auto _ : state) {
        std::optional<double> imported;
        double added = 0;
        if (pairs.firstLeads()) {
            imported = timedImport(setup);
            added = timedAdding(setup);
        } else {
            added = timedAdding(setup);
            imported = timedImport(setup);
        }
        if (!imported) {
            state.SkipWithError("not imported");
            break;
        }
        pairs.addPair(state, *imported, added);
        extras.push_back((*imported - added) * 1000);
    }
    pairs.report(state);
    if (!extras.empty()) {
        state.counters["extra_ms"] = qmbench::median(extras);
        state.counters["extra_low_ms"] = *std::min_element(extras.begin(), extras.end());
        state.counters["extra_high_ms"] = *std::max_element(extras.begin(), extras.end());
    }
}
BENCHMARK(BM_ImportBesideAdding)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

} // namespace
