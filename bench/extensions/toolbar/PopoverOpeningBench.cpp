// Opening the toolbar popover on its main panel, as the extension does when
// the browser opens it over a web page: the shared status of 200 profiles read
// and split, the active profile's compiled store opened, the rows filled, and
// the page's host checked against a compiled block-website rule of 10,000
// hosts (it is the last one) for each of the three website rows. Offscreen;
// the browser's answer with the page's address is given directly.

#include "BenchmarkHome.h"
#include "StoreSetUp.h"
#include "app/controls/ControlAnimations.h"
#include "extensions/toolbar/SafariExtensionViewController.h"
#include "storage/SWProfileDatabase.h"
#include "storage/SWSharedDatabase.h"

#include <QApplication>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr int kProfiles = 200;
constexpr int kHosts = 10000;
constexpr const char* kPage = "https://news.example.com/today";

void seedHome()
{
    std::string names;
    std::string identifiers;
    for (int index = 1; index <= kProfiles; ++index) {
        names += (index > 1 ? "," : "") + std::string("Profile ") + std::to_string(index);
        identifiers += (index > 1 ? "," : "") + std::string("profile") + std::to_string(index);
    }
    qm::SWSharedData sharedData;
    sharedData.setProfiles(names);
    sharedData.setProfileIDs(identifiers);
    sharedData.setActiveProfileID("profile" + std::to_string(kProfiles / 2));
    qmbench::stored(
        qm::SWSharedDatabase::sharedInstance()
            .changeSharedData(
                [&sharedData](qm::SWSharedData& stored) { stored = sharedData.fullCopy(); },
                sharedData.fullCopy())
            .result);

    std::string hosts;
    for (int index = 0; index < kHosts - 1; ++index) {
        hosts += "site" + std::to_string(index) + ".example.org,";
    }
    hosts += "news.example.com";
    qm::SWProfileRule rule;
    rule.setAction(qm::BlockerAction::blockWebsites);
    rule.setFilter(".*");
    rule.setDomains(hosts);
    qmbench::stored(qm::SWProfileDatabase(sharedData.activeProfileID()).addProfileRules({rule}));
}

QApplication& application()
{
    static int argc = 1;
    static char name[] = "qm_toolbar_popover_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qmbench::ensureBenchmarkHome();
        auto* app = new QApplication(argc, argv);
        qm::setControlAnimationsEnabled(false);
        seedHome();
        return app;
    }();
    return *made;
}

void BM_OpenPopoverOnTheMainPanel(benchmark::State& state)
{
    application();
    const auto controller = qm::SafariExtensionViewController::make();
    const auto& popover = controller->model();
    for (auto _ : state) {
        controller->popoverWillShowInWindow(0);
        controller->updateWebsiteRows(std::string(kPage));
        benchmark::DoNotOptimize(popover.activeProfileName());
        state.PauseTiming();
        if (popover.activeProfileName() != "Profile 100" || popover.website().empty()) {
            state.SkipWithError(("the main panel was not filled: " + popover.activeProfileName() +
                                 " / " + popover.website())
                                    .c_str());
            break;
        }
        controller->popoverWillCloseInWindow();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPopoverOnTheMainPanel)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
