#include "BrowserHostFixture.h"
#include "platform/Paths.h"
#include "platform/safari/BrowserHostProtocol.h"
#include "platform/safari/SFContentBlockerManager.h"
#include "support/CompletionRecorder.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using platform::browser_host::ErrorCode;

// kRejectedList fails WebKit's compile because of its unclosed group "(ads".
constexpr const char* kGoodList =
    R"([{"trigger":{"url-filter":"^https?://([^/]+\\.)?ads[0-9]+\\.example\\.com[:/]"},"action":{"type":"block"}}])";
constexpr const char* kOtherGoodList =
    R"([{"trigger":{"url-filter":"ockit.svg"},"action":{"type":"block"}}])";
constexpr const char* kRejectedList =
    R"([{"trigger":{"url-filter":"(ads"},"action":{"type":"block"}}])";

// Error codes are compared as long, so the enum is converted here.
long code(ErrorCode value)
{
    return static_cast<long>(value);
}

class ContentBlockerReloadTest : public qmtest::BrowserHostFixture {};

TEST_F(ContentBlockerReloadTest, CompiledListBecomesTheAppliedList)
{
    serve(writeFile("first.json", kGoodList));
    EXPECT_EQ(reload(), std::nullopt);
    // The applied list is printed exactly as served, so a second reload's text shows that it
    // replaced the first.
    EXPECT_EQ(appliedList(), kGoodList);

    serve(writeFile("second.json", kOtherGoodList));
    EXPECT_EQ(reload(), std::nullopt);
    EXPECT_EQ(appliedList(), kOtherGoodList);
}

// What the browser and WebKit make for a reload is the user's alone from the
// start, before any start of the application tightens it.
TEST_F(ContentBlockerReloadTest, WhatAReloadMakesIsPrivate)
{
    serve(writeFile("first.json", kGoodList));
    ASSERT_EQ(reload(), std::nullopt);

    const auto browser = platform::browserDirectory();
    ASSERT_FALSE(std::filesystem::is_empty(browser / "ContentRuleLists"));
    // lstat checks links themselves, and a mode with none of the 077 bits set leaves group and
    // others no access.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(browser)) {
        struct stat status {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0) << entry.path();
        EXPECT_EQ(status.st_mode & 077, 0U) << entry.path();
    }
}

TEST_F(ContentBlockerReloadTest, RejectedListFailsWithWebKitsMessageAndKeepsTheAppliedList)
{
    serve(writeFile("good.json", kGoodList));
    ASSERT_EQ(reload(), std::nullopt);

    serve(writeFile("rejected.json", kRejectedList));
    const auto error = reload();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, code(ErrorCode::ruleListInvalid));
    EXPECT_EQ(error->message, "Invalid or unsupported regular expression.");
    EXPECT_EQ(appliedList(), kGoodList);

    serve(writeFile("empty.json", "[]"));
    // An empty list is rejected with WebKit's "Empty extension." and also keeps the earlier list.
    EXPECT_EQ(reload()->message, "Empty extension.");
    EXPECT_EQ(appliedList(), kGoodList);
}

TEST_F(ContentBlockerReloadTest, FailingExtensionGivesAnError)
{
    struct Case {
        const char* behaviour;
        const char* timeout;
        std::string message;
    };
    const std::string extension = std::string("The extension \"") + qmtest::kContentBlocker + "\"";
    // The silent case's 0.3 second limit is reported as 300 ms, and each end of the extension is
    // described by its signal or exit status.
    const Case cases[] = {
        {"crash", "30",
         extension + " ended without completing its request (was killed by signal 6 (Aborted))."},
        {"exit", "30", extension + " ended without completing its request (exited with status 0)."},
        {"silent", "0.3", extension + " did not complete its request within 300 ms."},
        {"no-attachment", "30", extension + " returned no attachment."},
    };
    for (const auto& c : cases) {
        setEnvironment("QMTEST_EXTENSION_BEHAVIOUR", c.behaviour);
        setEnvironment("QUILLMERE_EXTENSION_TIMEOUT", c.timeout);
        const auto error = reload();
        ASSERT_TRUE(error) << c.behaviour;
        EXPECT_EQ(error->code, code(ErrorCode::extensionFailed)) << c.behaviour;
        EXPECT_EQ(error->message, c.message);
    }
    // No case applied anything, so with no earlier reload there is still no applied list.
    EXPECT_EQ(appliedList(), std::nullopt);
}

TEST_F(ContentBlockerReloadTest, MissingListFileGivesNoAttachment)
{
    serve(m_scratch.path() / "missing.json");
    const auto error = reload();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, code(ErrorCode::extensionFailed));
}

TEST_F(ContentBlockerReloadTest, DisabledContentBlockerIsNotReloaded)
{
    serve(writeFile("good.json", kGoodList));
    // The host's disable and enable commands answer "OK" on success.
    ASSERT_EQ(runHost({"disable", qmtest::kContentBlocker}).output, "OK\n");
    const auto error = reload();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, code(ErrorCode::extensionDisabled));
    EXPECT_EQ(appliedList(), std::nullopt);

    ASSERT_EQ(runHost({"enable", qmtest::kContentBlocker}).output, "OK\n");
    EXPECT_EQ(reload(), std::nullopt);
    EXPECT_EQ(appliedList(), kGoodList);
}

TEST_F(ContentBlockerReloadTest, ConcurrentReloadsRunOneAtATime)
{
    serve(writeFile("good.json", kGoodList));
    // The test content blocker aborts when it finds a rival serving.
    setEnvironment("QMTEST_EXTENSION_BUSY_MARKER", (m_scratch.path() / "busy").string());

    // All four reloads are started before any is awaited, so they can only succeed if the host
    // runs them one at a time.
    std::vector<qmtest::CompletionRecorder<std::optional<platform::Error>>> completions(4);
    for (const auto& completion : completions) {
        platform::SFContentBlockerManager::reloadContentBlockerWithIdentifier(
            qmtest::kContentBlocker, completion.handler());
    }
    for (const auto& completion : completions) {
        ASSERT_TRUE(completion.waitForCall());
        EXPECT_EQ(std::get<0>(completion.arguments()), std::nullopt);
    }
    EXPECT_EQ(appliedList(), kGoodList);
}

} // namespace
