// The custom-rule page, offscreen, on a profile of 50,000 rules: from
// "profileChanged" to the rows painted with the newest selected, a search
// that finds about one in a hundred of them or all of them, and the commands
// on all of them: delete (confirmed) and enable or disable, each from the
// command to the rows painted. Times are wall clock; CPU is the whole
// process's (the main thread and the work queue). The search rows the
// commands leave to be written behind are awaited untimed between runs;
// "search_behind_ms" is how long that took after the rows were painted.
// Last, the search alone (no page) on profiles of 1,000 to 150,000 rules.
// Its process is set up as the program's: one allocation arena.

#include "BenchmarkHome.h"
#include "BenchmarkRules.h"
#include "OffscreenBenchmarks.h"
#include "StoreSetUp.h"
#include "StoreWait.h"
#include "app/core/EditorStores.h"
#include "app/core/RuleSearch.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/EditorNotifications.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/StoreEditorHub.h"
#include "app/rules-editor/core/ListMenuValidation.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWaitMs = 60'000;

constexpr int kRuleCount = 50'000;
constexpr int kTrackerEvery = 100; // as the generated rules filter "tracker"
constexpr int kSmallRuleCount = 3;
constexpr std::int64_t kSmallFirstRuleID = 2'000'000'000;
constexpr const char* kLargeProfileID = "a1b2c3d4e5";
constexpr const char* kSmallProfileID = "f6a7b8c9d0";
// The rules of the profiles of BM_SearchGrowth count up from here.
constexpr std::int64_t kGrowthFirstRuleID = 3'000'000'000;

qm::BlockerProfilePtr profile(const char* profileID)
{
    auto made = std::make_shared<qm::BlockerProfile>();
    made->setBlockerProfileID(profileID);
    return made;
}

// The stores of the benchmark's home with the two profiles' rules, and the
// page's hub over them.
class Stores {
public:
    Stores()
    {
        qmbench::stored(m_stores.wrapper().addCustomRulesDetails(
            qmbench::makeCustomRules(kRuleCount, kLargeProfileID)));
        qmbench::stored(m_stores.wrapper().addCustomRulesDetails(
            qmbench::makeCustomRules(kSmallRuleCount, kSmallProfileID, kSmallFirstRuleID)));
    }

    qm::StoreEditorHub::Stores stores() { return m_stores.stores(); }

    // Milliseconds until the search store has written what was left behind.
    double waitForSearch() { return qmbench::waitForStoreQueue(m_stores.search()); }

    // A profile of `count` rules, stored on first use, their identifiers
    // apart from every other profile's.
    void ensureProfile(const std::string& profileID, std::int64_t count)
    {
        if (m_stores.data().getCustomRulesCount(profileID) == 0) {
            qmbench::stored(m_stores.wrapper().addCustomRulesDetails(
                qmbench::makeCustomRules(count, profileID, kGrowthFirstRuleID + count * 10)));
        }
    }

    // How many of the profile's rules hold the text, found as the page finds them.
    std::size_t search(const std::string& profileID, const char* text)
    {
        return qm::searchCustomRules(m_stores.search(), m_stores.data(), profileID, text).size();
    }

    // The large profile's rules, stored again when they were deleted.
    void restoreLargeProfile()
    {
        if (m_stores.data().getCustomRulesCount(kLargeProfileID) == 0) {
            qmbench::stored(m_stores.wrapper().addCustomRulesDetails(
                qmbench::makeCustomRules(kRuleCount, kLargeProfileID)));
        }
    }

private:
    qm::EditorStores m_stores;
};

// The page's hub: a delete is confirmed.
class ConfirmingHub final : public qm::StoreEditorHub {
public:
    using StoreEditorHub::StoreEditorHub;
    void showDeleteAlert(const std::string&, const std::string&,
                         const std::function<void(qm::ModalResponse)>& completionHandler) override
    {
        completionHandler(qm::kAlertFirstButtonReturn);
    }
};

// Processes events until the condition holds.
class Page {
public:
    Page()
        : m_hub(std::make_shared<ConfirmingHub>(m_stores.stores(), profile(kSmallProfileID)))
        , m_page(m_hub)
    {
        m_page.resize(760, 600);
        m_page.show();
        qmbench::waitFor([this] { return rowCount() == kSmallRuleCount; }, kWaitMs);
    }

    qm::StoreEditorHub& hub() { return *m_hub; }
    Stores& stores() { return m_stores; }
    qm::CRListViewController& list() { return *m_page.listViewController(); }
    int rowCount() { return list().model()->rowCount(); }

    // The selected profile's rules, shown after "profileChanged".
    bool showProfile(const char* profileID, int rows)
    {
        m_hub->setSelectedProfile(profile(profileID));
        platform::defaultCenter().post(std::string(qm::notifications::kProfileChanged));
        const bool shown = qmbench::waitFor(
            [&] {
                return rowCount() == rows && list().tableView()->selectedRow() == 0 &&
                       !list().isActive();
            },
            kWaitMs);
        list().tableView()->viewport()->repaint();
        return shown;
    }

    bool search(const char* text, int rows)
    {
        list().searchField()->setText(QString::fromLatin1(text));
        list().searchFieldAction();
        const bool found = qmbench::waitFor(
            [&] { return rowCount() == rows && list().tableView()->selectedRow() == 0; }, kWaitMs);
        list().tableView()->viewport()->repaint();
        return found;
    }

    void selectAll()
    {
        list().tableView()->selectAll();
        QCoreApplication::processEvents();
    }

    // Runs the command on the selection; whether the list came back with the
    // rows it should have, painted.
    bool command(const std::function<void()>& run, int rows)
    {
        run();
        const bool done =
            qmbench::waitFor([&] { return rowCount() == rows && !list().isActive(); }, kWaitMs);
        list().tableView()->viewport()->repaint();
        return done;
    }

private:
    Stores m_stores;
    std::shared_ptr<qm::StoreEditorHub> m_hub;
    qm::CRViewController m_page;
};

using SharedPage = qmbench::SharedFixture<Page>;

void BM_ShowProfileOfManyRules(benchmark::State& state)
{
    Page& shown = SharedPage::get();
    for (auto _ : state) {
        if (!shown.showProfile(kLargeProfileID, kRuleCount)) {
            state.SkipWithError("the rules were not shown");
            break;
        }
        state.PauseTiming();
        shown.showProfile(kSmallProfileID, kSmallRuleCount);
        state.ResumeTiming();
    }
    state.counters["rows"] = kRuleCount;
}
BENCHMARK(BM_ShowProfileOfManyRules)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

void BM_Search(benchmark::State& state)
{
    Page& shown = SharedPage::get();
    const bool selective = state.range(0) != 0;
    const int rows = selective ? kRuleCount / kTrackerEvery : kRuleCount;
    if (!shown.showProfile(kLargeProfileID, kRuleCount)) {
        state.SkipWithError("the rules were not shown");
        return;
    }
    // The search rows left behind by the set-up are written before the clock runs.
    shown.stores().waitForSearch();
    for (auto _ : state) {
        if (!shown.search(selective ? "tracker" : "Block", rows)) {
            state.SkipWithError("the search found other rows");
            break;
        }
    }
    // Another profile ends the search: results looking like the whole list
    // would pass for it when the next benchmark shows the profile again.
    shown.showProfile(kSmallProfileID, kSmallRuleCount);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_Search)
    ->ArgName("selective")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

void BM_DeleteAllRules(benchmark::State& state)
{
    Page& shown = SharedPage::get();
    double behindMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.stores().restoreLargeProfile();
        shown.stores().waitForSearch();
        const bool ready = shown.showProfile(kLargeProfileID, kRuleCount);
        shown.selectAll();
        state.ResumeTiming();
        if (!ready || !shown.command([&] { shown.list().deleteSelectedRule(); }, 0)) {
            state.SkipWithError("the rules were not deleted");
            break;
        }
        state.PauseTiming();
        behindMs += shown.stores().waitForSearch();
        state.ResumeTiming();
    }
    state.counters["search_behind_ms"] = behindMs / static_cast<double>(state.iterations());
    // Outside the timed loop: the profile has its rules again.
    shown.stores().restoreLargeProfile();
    state.counters["rules"] = kRuleCount;
}
BENCHMARK(BM_DeleteAllRules)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_SwitchAllRules(benchmark::State& state)
{
    Page& shown = SharedPage::get();
    if (!shown.showProfile(kLargeProfileID, kRuleCount)) {
        state.SkipWithError("the rules were not shown");
        return;
    }
    bool enable = false;
    double behindMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.selectAll();
        state.ResumeTiming();
        const auto command = enable ? qm::ListCommand::enable : qm::ListCommand::disable;
        if (!shown.command([&] { shown.list().performCommand(command); }, kRuleCount)) {
            state.SkipWithError("the rules were not switched");
            break;
        }
        state.PauseTiming();
        behindMs += shown.stores().waitForSearch();
        state.ResumeTiming();
        enable = !enable;
    }
    state.counters["search_behind_ms"] = behindMs / static_cast<double>(state.iterations());
    state.counters["rules"] = kRuleCount;
}
BENCHMARK(BM_SwitchAllRules)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(4);

// Last: its profiles would make the store larger for the benchmarks above.
// The search the page runs, without the page, on a profile of 1,000 to
// 150,000 rules that all hold the word: how it grows.
void BM_SearchGrowth(benchmark::State& state)
{
    Stores& stores = SharedPage::get().stores();
    const auto count = state.range(0);
    const std::string profileID = "growth" + std::to_string(count);
    stores.ensureProfile(profileID, count);
    stores.waitForSearch();
    for (auto _ : state) {
        if (stores.search(profileID, "Block") != static_cast<std::size_t>(count)) {
            state.SkipWithError("the search found other rows");
            break;
        }
    }
    state.SetComplexityN(count);
    state.counters["rows"] = static_cast<double>(count);
}
BENCHMARK(BM_SearchGrowth)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    return qmbench::runOffscreenBenchmarks(argc, argv, SharedPage::reset);
}
