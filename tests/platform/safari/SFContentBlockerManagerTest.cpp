/*
 * Tests the three asynchronous questions: reload a content blocker, get a content blocker's state,
 * and get an extension's state. Each must answer exactly once, off the calling thread, with an
 * error and no state when the browser helper cannot start or the identifier is not one it serves.
 * kQuestions gives the three calls one shape, a bool for "a state came" plus the error. This lets
 * errorOfAnswer and both tests loop over them alike.
 */
#include "platform/safari/SFContentBlockerManager.h"

#include "platform/safari/BrowserHostProtocol.h"
#include "platform/safari/SFSafariExtensionManager.h"
#include "support/CompletionRecorder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using browser_host::ErrorCode;

// Each identifier is also used with the question of the other kind. kToolbarExtension goes to the
// two content-blocker questions and kContentBlocker to the extension-state question, and both must
// be refused.
constexpr const char* kContentBlocker = "com.kestrelmoor.osx.Quillmere.FilterListSupplierAgent";
constexpr const char* kToolbarExtension = "com.kestrelmoor.osx.Quillmere.BrowserToolbarItem";

// The three questions, each reduced to the error of its one answer.
struct Question {
    const char* name;
    std::function<void(const std::string& identifier,
                       std::function<void(bool hasState, std::optional<Error>)>)>
        ask;
};

// Reload has no state to return, so it always reports false. The state questions report whether a
// state arrived, and the tests require that none did.
const Question kQuestions[] = {
    {"reload",
     [](const std::string& identifier, auto done) {
         SFContentBlockerManager::reloadContentBlockerWithIdentifier(
             identifier, [done](std::optional<Error> error) { done(false, std::move(error)); });
     }},
    {"content-blocker state",
     [](const std::string& identifier, auto done) {
         SFContentBlockerManager::getStateOfContentBlockerWithIdentifier(
             identifier,
             [done](std::optional<SFContentBlockerState> state, std::optional<Error> error) {
                 done(state.has_value(), std::move(error));
             });
     }},
    {"extension state",
     [](const std::string& identifier, auto done) {
         SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifier(
             identifier,
             [done](std::optional<SFSafariExtensionState> state, std::optional<Error> error) {
                 done(state.has_value(), std::move(error));
             });
     }},
};

// Asks and returns the error of the answer, checking that exactly one answer
// came, without a state, on a thread other than the caller's.
std::optional<Error> errorOfAnswer(const Question& question, const std::string& identifier)
{
    // The recorder keeps the arguments, the number of calls and the calling thread of the handler
    // it hands out.
    qmtest::CompletionRecorder<bool, std::optional<Error>> answer;
    question.ask(identifier, answer.handler());
    EXPECT_TRUE(answer.waitForCall()) << question.name;
    EXPECT_EQ(answer.callCount(), 1) << question.name;
    EXPECT_NE(answer.callingThread(), std::this_thread::get_id()) << question.name;
    // Read only after waitForCall has seen the call, so the arguments are filled in.
    const auto [hasState, error] = answer.arguments();
    EXPECT_FALSE(hasState) << question.name;
    return error;
}

TEST(SFContentBlockerManagerTest, MissingBrowserGivesAnError)
{
    // With QUILLMERE_LIBEXEC pointing at an empty temporary folder, starting the browser fails
    // with ENOENT. Every question must surface this as browserFailed with the strerror text in its
    // message.
    qmtest::TempDir emptyFolder;
    qmtest::ScopedEnvironment libexec("QUILLMERE_LIBEXEC", emptyFolder.path().string());
    for (const auto& question : kQuestions) {
        const auto error = errorOfAnswer(question, kContentBlocker);
        ASSERT_TRUE(error) << question.name;
        EXPECT_EQ(error->domain, browser_host::kErrorDomain);
        EXPECT_EQ(error->code, static_cast<long>(ErrorCode::browserFailed));
        EXPECT_EQ(error->message, "The browser could not be started (No such file or directory).");
    }
}

TEST(SFContentBlockerManagerTest, UnknownIdentifiersGetAnError)
{
    qmtest::ScopedHome home;
    // Unknown identifiers, identifiers of the wrong kind and the empty string all map to
    // noExtensionFound.
    const std::pair<const Question&, std::string> unknown[] = {
        {kQuestions[0], "com.example.unknown"},
        {kQuestions[0], kToolbarExtension},
        {kQuestions[1], "com.example.unknown"},
        {kQuestions[1], kToolbarExtension},
        {kQuestions[2], "com.example.unknown"},
        {kQuestions[2], kContentBlocker},
        {kQuestions[2], ""},
    };
    for (const auto& [question, identifier] : unknown) {
        const auto error = errorOfAnswer(question, identifier);
        ASSERT_TRUE(error) << question.name << " " << identifier;
        EXPECT_EQ(error->code, static_cast<long>(ErrorCode::noExtensionFound))
            << question.name << " " << identifier;
        // The message must quote the identifier, e.g. "\"com.example.unknown\"". For the empty
        // identifier it must contain just "\"\"".
        EXPECT_NE(error->message.find("\"" + identifier + "\""), std::string::npos)
            << error->message;
    }
}

} // namespace
