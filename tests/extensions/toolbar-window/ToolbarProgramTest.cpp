// The programs themselves, as a person runs them: Quillmere in a home of its
// own and the browser window with the toolbar item; a pick taken to the end.

#include "ToolbarWindowFixture.h"
#include "model/BlockerProfile.h"
#include "platform/SingleInstanceClient.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSharedDatabase.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

extern char** environ;

namespace {

using namespace qmtest;

// The shared status's request to reload the page; none before it is stored.
std::optional<bool> pageReloadRequested()
{
    const auto sharedData = qm::SWSharedDatabase().getSharedData();
    return sharedData ? std::optional(sharedData->reload() == 1) : std::nullopt;
}

// Stores the shared status with the request to reload the page, or without.
void storePageReloadRequest(bool requested)
{
    qm::SWSharedDatabase store;
    ASSERT_TRUE(store
                    .changeSharedData([requested](qm::SWSharedData& sharedData) {
                        sharedData.setReload(requested ? 1 : 0);
                    })
                    .result);
}

// Quillmere of the build's bundle, with this process's environment, ended
// with SIGTERM (then killed) when the test is over.
class QuillmereProgram {
public:
    QuillmereProgram()
    {
        const auto program =
            std::filesystem::path(QM_BUNDLE_LIBEXEC_DIR).parent_path().parent_path() / "bin" /
            "Quillmere";
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv, environ), 0);
    }
    ~QuillmereProgram()
    {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGTERM);
        if (!eventually([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 30)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    QuillmereProgram(const QuillmereProgram&) = delete;
    QuillmereProgram& operator=(const QuillmereProgram&) = delete;

private:
    pid_t m_pid = -1;
};

class ToolbarProgramTest : public testing::Test {
protected:
    ScopedHome m_home;
    // A runtime folder of its own: no other running Quillmere makes this one
    // a second launch.
    TempDir m_runtime;
    ScopedEnvironment m_runtimeFolder{"XDG_RUNTIME_DIR", m_runtime.path().string()};
    InterfaceProgramEnvironment m_environment;
    BrowserWindowEnvironment m_browser{QM_BUNDLE_LIBEXEC_DIR, std::nullopt};

    std::size_t pageRequests()
    {
        const auto requests = m_browser.proxy().requests();
        return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), kPage));
    }
};

TEST_F(ToolbarProgramTest, APickIsHiddenAfterDoneAndListedInTheActiveProfilesRules)
{
    const std::string selector = "html > body:nth-of-type(1) > h1:nth-of-type(1)";
    const QuillmereProgram quillmere;
    ASSERT_TRUE(eventually(
        [] { return std::filesystem::exists(platform::singleInstanceSocketPath()); }, 60))
        << "Quillmere is listening";
    // The program's first start has stored the shared status the popover
    // reads, with a request to reload the page, as the selected profile is
    // the active one.
    ASSERT_TRUE(eventually([] { return pageReloadRequested() == true; }, 60));
    // Put aside while the window opens the page: the reload it asks for a
    // few seconds after its first validation would meet a slow first load,
    // which takes it in.
    ASSERT_NO_FATAL_FAILURE(storePageReloadRequest(false));

    const auto window = m_browser.openWindow();
    ASSERT_EQ(window->command(Json{{"command", "open"}, {"url", kPage}})["ok"], true);
    ASSERT_TRUE(eventually([&] {
        const auto rect =
            platform::toolbar_protocol::rectangleFromJson(m_browser.toolbarItem(*window)["rect"]);
        return rect && rect->width > 10;
    }));
    const auto loads = pageRequests();
    ASSERT_NO_FATAL_FAILURE(storePageReloadRequest(true));
    ASSERT_EQ(window->command(Json{{"command", "validate"}})["ok"], true);
    window->command(Json{{"command", "clickButton"}});
    // The window took the request: the page reloads once, a few seconds
    // later, and a pick begun before that would end with it.
    ASSERT_TRUE(eventually([] { return pageReloadRequested() == false; }, 60));
    ASSERT_TRUE(eventually([&] { return pageRequests() == loads + 1; }, 60)) << pageRequests();
    ASSERT_EQ(window->command(Json{{"command", "waitForLoad"}})["ok"], true);
    ASSERT_TRUE(eventually([&] {
        return m_browser.extensionState(*window)["controls"]["blockButton"]["enabled"] == true;
    }));
    popoverClick(*window, "visualBlockButton");
    ASSERT_TRUE(eventually([&] {
        return m_browser.extensionState(*window)["controls"]["visualStackView"]["visible"] == true;
    }));
    ASSERT_TRUE(pagePicks(*window));
    ASSERT_EQ(window->command(Json{{"command", "clickElement"}, {"selector", "h1"}})["value"],
              true);
    popoverClick(*window, "visualDoneButton");

    EXPECT_TRUE(eventually([&] { return hiddenOnPage(*window, "h1"); }, 60))
        << "hidden once the page reloaded";
    // The program took the rule into the active profile's custom rules.
    const auto active = qm::SWSharedDatabase().getSharedData()->activeProfileID();
    EXPECT_EQ(active, qm::BlockerProfile::kDefaultProfileID);
    EXPECT_TRUE(eventually(
        [&] {
            const auto rules = qm::SWDataDatabase().getCustomRules(active);
            const auto pending = qm::SWSharedDatabase().getSharedCustomRules();
            return pending && pending->empty() && rules && rules->size() == 1 &&
                   rules->front()->selector() == selector;
        },
        60));
}

} // namespace
