// The browser stand-in reloads the real FilterListSupplierAgent of the bundle.

#include "ContentBlockerTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Subprocess.h"
#include "platform/safari/SFContentBlockerManager.h"
#include "support/CompletionRecorder.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

using platform::Bundle;
using qmtest::ContentBlockerHome;

class FilterListSupplierAgentTest : public testing::Test {
protected:
    // The extension finds its resources beside itself, as installed.
    qmtest::ScopedEnvironment m_libexec{"QUILLMERE_LIBEXEC", QM_BUNDLE_LIBEXEC_DIR};
    // Clearing the variable keeps an outer setting from overriding where the extension looks.
    qmtest::ScopedEnvironment m_resources{"QUILLMERE_RESOURCES", std::nullopt};
    // Declared after both environment members, so it is built after them and destroyed before
    // them.
    ContentBlockerHome m_home;

    // Sends the reload through SFContentBlockerManager and waits for it. The completion must
    // arrive exactly once, and its error argument is returned, nullopt on success.
    std::optional<platform::Error> reload()
    {
        qmtest::CompletionRecorder<std::optional<platform::Error>> completion;
        platform::SFContentBlockerManager::reloadContentBlockerWithIdentifier(
            std::string(Bundle::kContentBlockerIdentifier), completion.handler());
        EXPECT_TRUE(completion.waitForCall());
        EXPECT_EQ(completion.callCount(), 1);
        return std::get<0>(completion.arguments());
    }

    static std::string appliedList()
    {
        // Runs the quillmere-browser-host helper to ask which list is applied to the content
        // blocker.
        const auto run = platform::runSubprocess(
            {Bundle::helperExecutable("quillmere-browser-host").string(), "applied-list",
             std::string(Bundle::kContentBlockerIdentifier)});
        return run.succeeded() ? run.output : "<none>";
    }
};

TEST_F(FilterListSupplierAgentTest, BrowserAppliesTheActiveProfileListOrTheEmptyList)
{
    const std::string list =
        R"([{"action":{"type":"css-display-none","selector":".ad"},"trigger":{"url-filter":".*"}}])";
    auto defaults = ContentBlockerHome::groupDefaults();
    defaults.setString("activeProfileID", "p1");
    defaults.setInteger("blockerReloadType", 2);
    ContentBlockerHome::writeProfileList("p1", list);

    EXPECT_EQ(reload(), std::nullopt);
    EXPECT_EQ(appliedList(), list);
    // The extension kept its copy in its own container.
    EXPECT_EQ(qmtest::readTextFile(ContentBlockerHome::rulesCopy()), list);

    // Status 2 makes the next reload apply the empty list, compared with empty.json from the
    // installed bundle beside libexec.
    defaults.setInteger("blockingStatus", 2);
    EXPECT_EQ(reload(), std::nullopt);
    EXPECT_EQ(
        appliedList(),
        qmtest::readTextFile(Bundle::resourceDirectoryFor(QM_BUNDLE_LIBEXEC_DIR) / "empty.json"));
}

} // namespace
