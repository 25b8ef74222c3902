// generateProfileRules for a profile with every family on and 10,000 custom
// rules: the built-in rules read from their store, the custom rules from the
// profile store, the compiled store replaced. Alone, and followed by the
// content-blocker reload (the list written, the browser stand-in reloading
// the real extension twice, WebKit compiling) up to the browser's applied
// list, the reload's delay passed on a manual clock. "peak_heap_MiB" is the
// most heap this process used above what it used before an iteration;
// "browser_max_rss_MiB" the largest resident size of any process it started
// (browser stand-in, extension).

#include "BenchmarkHome.h"
#include "HeapPeak.h"
#include "StoreSetUp.h"
#include "app/core/AppStateProvider.h"
#include "app/state/AppState.h"
#include "compiler/RuleController.h"
#include "platform/Bundle.h"
#include "platform/DelayedDispatch.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Subprocess.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWProfileDatabase.h"
#include "storage/SWRuleDatabase.h"

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace {

using qm::BlockerAction;

constexpr const char* kProfileID = "bench";
constexpr int kCustomRules = 10'000;

// Distinct custom rules: mostly blocking filters, some hiding on given sites.
qm::CustomRulePtr customRule(int i)
{
    const auto n = std::to_string(i);
    auto rule = std::make_shared<qm::CustomRule>();
    rule->setRuleID("c" + n);
    rule->setBlockerProfileID(kProfileID);
    rule->setRuleName("Rule " + n);
    rule->setAction(BlockerAction::blockContent);
    // One in five rules hides content (i = 4, 9, 14, …, so 2,000 of the 10,000); the rest block
    // scripts and images by a URL pattern made distinct by the number, e.g. i = 7 gives
    // ads7.example.com.
    if (i % 5 == 4) {
        rule->setAction(BlockerAction::hideContent);
        rule->setFilter(".*");
        rule->setSelector(".promo-" + n);
        rule->setDomains("news" + n + ".example");
    } else {
        rule->setFilter("^https?://([^/]+\\.)?ads" + n + "\\.example\\.com[:/]");
        rule->setResources("script,image");
    }
    return rule;
}

qm::BlockerProfilePtr everyFamilyOn()
{
    auto profile = std::make_shared<qm::BlockerProfile>();
    profile->setBlockerProfileID(kProfileID);
    profile->setName("Bench");
    // Each of these twelve setters is called through its member-function pointer with 1, which
    // turns every family on in one loop.
    for (const auto setter :
         {&qm::BlockerProfile::setAtAds, &qm::BlockerProfile::setAtAdHide,
          &qm::BlockerProfile::setAtTracking, &qm::BlockerProfile::setSmMedia,
          &qm::BlockerProfile::setSmMediaHide, &qm::BlockerProfile::setSmBanner,
          &qm::BlockerProfile::setSmBannerHide, &qm::BlockerProfile::setWrImages,
          &qm::BlockerProfile::setWrMedia, &qm::BlockerProfile::setWrScripts,
          &qm::BlockerProfile::setWrStylesheets, &qm::BlockerProfile::setWrSVGs}) {
        ((*profile).*setter)(1);
    }
    return profile;
}

// The stores, the state and the controller, with the profile and its rules stored once.
struct BenchSetup {
    BenchSetup()
    {
        // The home must be set before the first store or file is used, so it comes before any
        // store below is made.
        qmbench::ensureBenchmarkHome();
        database = std::make_unique<qm::SWDataDatabase>();
        rules = std::make_unique<qm::SWRuleDatabase>();
        state = qm::AppState::open(qm::AppState::stateFilePath());
        settings = std::make_unique<qm::AppStateProvider>(*state);
        // The controller is declared last, so it is destroyed first, before the database, rule
        // store and settings it was given.
        controller = std::make_unique<qm::RuleController>(*database, *rules, *settings,
                                                          qm::RuleController::companionReloader());
        std::vector<qm::CustomRulePtr> customRules;
        for (int i = 0; i < kCustomRules; ++i) {
            customRules.push_back(customRule(i));
        }
        // The profile and all 10,000 custom rules are written inside one transaction, as a single
        // synchronous job on the database's own queue.
        database->queue().sync([&] {
            qmbench::stored(database->beginTransaction());
            qmbench::stored(database->addBlockerProfiles({profile}, false));
            qmbench::stored(database->addCustomRules(customRules, false));
            qmbench::stored(database->commitTransaction());
        });
    }

    qm::BlockerProfilePtr profile = everyFamilyOn();
    std::unique_ptr<qm::SWDataDatabase> database;
    std::unique_ptr<qm::SWRuleDatabase> rules;
    std::unique_ptr<qm::AppState> state;
    std::unique_ptr<qm::AppStateProvider> settings;
    std::unique_ptr<qm::RuleController> controller;
};

BenchSetup& setup()
{
    // A function-local static, so the stores are filled once per process, on the first benchmark
    // that runs, and both benchmarks then share that setup.
    static BenchSetup instance;
    return instance;
}

void generate(qm::RuleController& controller)
{
    controller.generateProfileRules(kProfileID);
    // The empty synchronous job on the rule queue makes the iteration wait for work that
    // generateProfileRules left on that queue, so it is counted in the time.
    controller.ruleQueue().sync([] {});
}

// Reloads the content blocker for the profile; whether the browser applied the list.
bool reloadToAppliedList(qm::RuleController& controller, const qm::BlockerProfile& profile,
                         platform::ManualDispatchClock& clock)
{
    // -1 means no answer yet, 0 that the reload succeeded and 1 that it failed; it is atomic
    // because the callback writes it and the pump predicate reads it.
    std::atomic<int> outcome = -1;
    controller.reloadProfileRules(profile, true, qm::ReloadType::none, qm::ReloadOperation::refresh,
                                  {}, [&outcome](bool failed) { outcome = failed ? 1 : 0; });
    platform::mainQueue().pumpUntil(
        [&] {
            // Whenever something waits on the manual clock, it moves on 3 seconds, so the reload's
            // delay passes without real sleeping; kReloadWaitSeconds is given to the pump as its
            // limit.
            if (clock.waitingCount() > 0) {
                clock.advance(3);
            }
            return outcome >= 0;
        },
        qm::RuleController::kReloadWaitSeconds);
    // An outcome still at -1 after the pump ends also counts as not applied.
    return outcome == 0;
}

std::size_t appliedRules()
{
    const auto host = platform::Bundle::helperExecutable("quillmere-browser-host");
    const auto run = platform::runSubprocess(
        {host.string(), "applied-list", std::string(platform::Bundle::kContentBlockerIdentifier)});
    // The helper's output is parsed as JSON, and its element count is the number of applied rules;
    // a failed run gives 0.
    return run.succeeded() ? nlohmann::json::parse(run.output).size() : 0;
}

double childrenMaxRssMiB()
{
    rusage usage{};
    // With RUSAGE_CHILDREN, ru_maxrss is the largest resident size among waited-for child
    // processes, in kilobytes on Linux; 524,288 becomes 512 MiB.
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_GenerateProfileRules(benchmark::State& state)
{
    auto& bench = setup();
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    for (auto _ : state) {
        // Resetting before each iteration makes bytesAboveStart relative to that iteration; the
        // loop keeps the largest value across iterations.
        heap.reset();
        generate(*bench.controller);
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());
    }
    state.counters["rows"] =
        static_cast<double>(qm::SWProfileDatabase(kProfileID).getProfileRulesCount().value_or(-1));
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_resident_MiB"] = static_cast<double>(residentPeak) / (1024.0 * 1024.0);
}

void BM_GenerateProfileRulesToAppliedList(benchmark::State& state)
{
    auto& bench = setup();
    platform::ManualDispatchClock clock;
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    for (auto _ : state) {
        heap.reset();
        generate(*bench.controller);
        if (!reloadToAppliedList(*bench.controller, *bench.profile, clock)) {
            state.SkipWithError("the browser did not apply the list");
            // The loop breaks instead of returning, so the counters below are still filled in for
            // the iterations that did run.
            break;
        }
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());
    }
    state.counters["rows"] =
        static_cast<double>(qm::SWProfileDatabase(kProfileID).getProfileRulesCount().value_or(-1));
    state.counters["applied_rules"] = static_cast<double>(appliedRules());
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_resident_MiB"] = static_cast<double>(residentPeak) / (1024.0 * 1024.0);
    state.counters["browser_max_rss_MiB"] = childrenMaxRssMiB();
}

// Real time is used because much of the work happens on queues and in other processes, outside the
// main thread's CPU time.
BENCHMARK(BM_GenerateProfileRules)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateProfileRulesToAppliedList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
