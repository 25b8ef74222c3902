#include "CompilerTestSupport.h"
#include "compiler/BlockerReload.h"
#include "compiler/SWCompanionController.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/ChildTestProcess.h"
#include "support/CompletionRecorder.h"
#include "support/ScopedEnvironment.h"
#include "support/SharedStatusRow.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using qm::BlockerReload;
using qm::SWCompanionController;
using qm::SWSharedDatabase;
using Recorder = qmtest::CompletionRecorder<std::optional<platform::Error>>;

// The parent copies its QUILLMERE_HOME into this variable for the child, which copies it back, so
// both processes open the same store and defaults.
constexpr char kHomeVariable[] = "QM_COMPANION_TEST_HOME";
// The most seconds the parent pumps its main queue while waiting for the child's post.
constexpr double kPostPatienceSeconds = 10;

// Overwrites the status row that the store's template brings.
void storeSharedData(SWSharedDatabase& store, const std::string& activeProfileID)
{
    // Only the active profile is set; every other field keeps SWSharedData's default.
    qm::SWSharedData data;
    data.setActiveProfileID(activeProfileID);
    EXPECT_STORED(qmtest::storeSharedRow(store, data));
}

// Runs this test program again with only the given disabled test, in this
// process's home; whether it passed.
bool runInChildProcess(const std::string& test)
{
    const qmtest::ScopedEnvironment home(kHomeVariable, std::getenv("QUILLMERE_HOME"));
    return qmtest::ChildTestProcess(test).succeeded();
}

// The toolbar extension switches blocking off in its own process; the main
// application's process hears of it and finds the new status in the store.
TEST(CompanionProcessesTest, ExtensionUpdateReachesTheOtherProcess)
{
    const qmtest::ScopedHome home;
    SWSharedDatabase store;
    storeSharedData(store, "defaultProfile");
    // The centre uses the runtime directory rather than a private folder because the child process
    // must post into the same centre.
    platform::DistributedNotificationCenter center(platform::runtimeDirectory());
    int received = 0;
    const auto observation = center.addObserver("extensionUpdate", "QuillmereExtension",
                                                [&](const auto&) { ++received; });

    // The DISABLED_ prefix keeps the child's test out of normal runs; the child process is started
    // for it by name.
    ASSERT_TRUE(runInChildProcess("CompanionInAnotherProcess.DISABLED_SwitchesBlockingOff"));

    ASSERT_TRUE(
        platform::mainQueue().pumpUntil([&] { return received > 0; }, kPostPatienceSeconds));
    EXPECT_EQ(received, 1);
    // The same off state reads as 0 in the store's row and as 2 in the group defaults'
    // blockingStatus.
    EXPECT_EQ(store.getSharedData()->status(), 0);
    EXPECT_EQ(platform::UserDefaults::suiteNamed(platform::Bundle::kGroupIdentifier)
                  ->integerForKey("blockingStatus"),
              2);
}

// Runs only as the child of ExtensionUpdateReachesTheOtherProcess.
TEST(CompanionInAnotherProcess, DISABLED_SwitchesBlockingOff)
{
    const char* home = std::getenv(kHomeVariable);
    // A direct run without the variable fails here rather than working in some other home.
    ASSERT_NE(home, nullptr) << kHomeVariable << " names the home to work in";
    const qmtest::ScopedEnvironment sameHome("QUILLMERE_HOME", home);
    SWCompanionController companion;
    const Recorder completion;
    companion.changeStatus(completion.handler());
    // The count is checked right after the call, with no pumping, so the completion must run
    // before changeStatus returns.
    EXPECT_EQ(completion.callCount(), 1);
}

// A website blocked from the toolbar is in the list the browser applies after
// the extension's reload.
TEST(CompanionEndToEndTest, BlockedWebsiteIsInTheAppliedList)
{
    const qmtest::ScopedHome home;
    SWSharedDatabase store;
    storeSharedData(store, "endToEndProfile");
    const qmtest::TempDir notifications;
    // A private notification folder keeps this test's posts out of any other centre.
    platform::DistributedNotificationCenter center(notifications.path());
    SWCompanionController companion(store, center);
    const Recorder blocked;
    companion.createBlockWebsiteCustomRule("https://www.example.com/news", blocked.handler());
    ASSERT_EQ(blocked.callCount(), 1);

    const Recorder reloaded;
    BlockerReload::reloadBlockerRules(companion.sharedData()->activeProfileID(),
                                      companion.activeDatabase(), reloaded.handler());
    ASSERT_TRUE(platform::mainQueue().pumpUntil([&] { return reloaded.callCount() > 0; }, 120));
    ASSERT_EQ(std::get<0>(reloaded.arguments()), std::nullopt)
        << std::get<0>(reloaded.arguments())->description();

    // A blocked website becomes a block rule that triggers on every URL but only while the top
    // frame's host is the website's host. The pattern accepts any scheme and requires ":" or "/"
    // right after the host.
    const nlohmann::json expected = {
        {"action", {{"type", "block"}}},
        {"trigger", {{"url-filter", ".*"}, {"if-top-url", {"^[^:]+://+www\\.example\\.com[:/]"}}}}};
    const auto applied = qmtest::appliedList();
    ASSERT_TRUE(applied);
    const auto list = nlohmann::json::parse(*applied);
    ASSERT_TRUE(list.is_array()) << *applied;
    // Only membership is checked, because the applied list also holds the profile's other rules.
    EXPECT_NE(std::find(list.begin(), list.end(), expected), list.end()) << list.dump(2);
}

} // namespace
