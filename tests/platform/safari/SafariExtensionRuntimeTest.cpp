/*
 * Drives SafariExtensionRuntime against a FakeSafariHost. The fake plays the browser: it answers
 * the extension's requests from a Script, sends hooks, records commands and supplies hello facts.
 * Each test also covers connection loss or malformed input. The handler factory given to the fake
 * builds a new RecordingHandler for every hook, counted in handlersMade. Each handler logs its
 * call and thread into the one shared Recorder. The Presenter, attached to the recorder's view
 * controller in SetUp, logs popover show and close. Tests wait on a completion or a validate
 * answer before reading the Recorder, since hooks arrive on other threads.
 */
#include "platform/MainQueue.h"
#include "platform/safari/SFContentBlockerManager.h"
#include "platform/safari/SFSafariApplication.h"
#include "platform/safari/SFSafariExtensionHandler.h"
#include "platform/safari/SFSafariServicesVersion.h"
#include "platform/safari/SFSafariTab.h"
#include "platform/safari/SFSafariToolbarItem.h"
#include "support/CompletionRecorder.h"
#include "support/FakeSafariHost.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace platform;
using qmtest::CompletionRecorder;
using qmtest::FakeSafariHost;
using Json = FakeSafariHost::Json;

// What the hooks of the test extension saw, in order.
struct HookRecord {
    // Which hook ran, e.g. "message", "validate" or "blocked".
    std::string hook;
    // The page or window identifier the hook was given.
    std::int64_t object = 0;
    // The message name, content-blocker identifier or navigation URL, depending on the hook; it is
    // empty for the others.
    std::string text;
    PlistDictionary userInfo;
    std::vector<std::string> urls;
    // Filled in by Recorder::add, so it is the thread the hook ran on.
    std::thread::id thread;
};

// A presenter that records calls and answers with fixed values. This lets the tests see that
// popover actions and test hooks were forwarded with their arguments.
class Presenter : public SFSafariPopoverPresenter {
public:
    // Records the integer part of the anchor button's x, e.g. x 100 gives "present 100", or
    // "present none" when the anchor has no button. The lock is needed because the runtime calls
    // this on its own thread while the test reads events.
    void presentPopover(const toolbar_protocol::PopoverAnchor& anchor) override
    {
        std::lock_guard lock(mutex);
        events.push_back(anchor.button ? "present " + std::to_string(int(anchor.button->x))
                                       : "present none");
    }
    void closePopover() override
    {
        std::lock_guard lock(mutex);
        events.push_back("close");
    }
    // Only this one control name succeeds, so a true result proves the name arrived unchanged.
    bool clickControl(const std::string& name) override { return name == "statusButton"; }
    bool selectEntry(const std::string& name, std::int64_t index) override
    {
        // Only entry 1 of this control succeeds, so both the name and the index must arrive
        // intact.
        return name == "profilePopupButton" && index == 1;
    }
    // A fixed state that popoverTestHooksReachThePresenter expects to come back as {"panel":1}.
    PlistDictionary popoverState() override { return {{"panel", PlistValue(std::int64_t{1})}}; }

    std::mutex mutex;
    std::vector<std::string> events;
};

// State shared by every handler the factory makes and by the test. The mutex guards hooks, and
// changed wakes waitForHooks whenever a record is added.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HookRecord> hooks;
    // Atomic because handlers are constructed on runtime threads while the test reads the count.
    std::atomic<int> handlersMade = 0;
    // The badge each validation answers with; tests change it between validations.
    std::optional<std::string> badge = "5";
    // When set, the handler calls its validation handler a second time with different values.
    bool answerTwice = false;
    std::shared_ptr<SFSafariExtensionViewController> controller =
        std::make_shared<SFSafariExtensionViewController>();
    std::shared_ptr<Presenter> presenter = std::make_shared<Presenter>();

    // The thread is stamped before locking, and the notify happens after the lock is released.
    void add(HookRecord record)
    {
        record.thread = std::this_thread::get_id();
        {
            std::lock_guard lock(mutex);
            hooks.push_back(std::move(record));
        }
        changed.notify_all();
    }

    // Returns false if fewer than count hooks arrive within ten seconds.
    bool waitForHooks(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return hooks.size() >= count; });
    }
};

class RecordingHandler : public SFSafariExtensionHandler {
public:
    explicit RecordingHandler(Recorder& recorder)
        : m_recorder(recorder)
    {
        ++m_recorder.handlersMade;
    }

    void messageReceivedWithName(const std::string& name, const SFSafariPage& page,
                                 const PlistDictionary& userInfo) override
    {
        m_recorder.add({"message", page.identifier(), name, userInfo, {}, {}});
    }
    void validateToolbarItemInWindow(const SFSafariWindow& window,
                                     ValidationHandler validationHandler) override
    {
        m_recorder.add({"validate", window.identifier(), {}, {}, {}, {}});
        // Read before answering: once the first answer reaches the fake, the test thread may
        // already be setting answerTwice for its next case.
        const bool twice = m_recorder.answerTwice;
        validationHandler(true, m_recorder.badge);
        if (twice) {
            // A second, contradicting answer. validationAnswersOnceWithTheHandlersBadge checks
            // that the browser still sees only the first.
            validationHandler(false, std::nullopt);
        }
    }
    void popoverWillShowInWindow(const SFSafariWindow& window) override
    {
        m_recorder.add({"popoverWillShow", window.identifier(), {}, {}, {}, {}});
    }
    void popoverDidCloseInWindow(const SFSafariWindow& window) override
    {
        m_recorder.add({"popoverDidClose", window.identifier(), {}, {}, {}, {}});
    }
    std::shared_ptr<SFSafariExtensionViewController> popoverViewController() override
    {
        return m_recorder.controller;
    }
    void contentBlockerWithIdentifier(const std::string& identifier,
                                      const std::vector<std::string>& urls,
                                      const SFSafariPage& page) override
    {
        m_recorder.add({"blocked", page.identifier(), identifier, {}, urls, {}});
    }
    void pageWillNavigateToURL(const SFSafariPage& page,
                               const std::optional<std::string>& url) override
    {
        m_recorder.add({"willNavigate", page.identifier(), url.value_or("(none)"), {}, {}, {}});
    }

private:
    Recorder& m_recorder;
};

class SafariExtensionRuntimeTest : public testing::Test {
protected:
    // Runs before each test, so popover calls through the controller reach the recording
    // presenter.
    void SetUp() override { m_recorder.controller->setPresenter(m_recorder.presenter); }

    std::unique_ptr<FakeSafariHost> host() { return host(FakeSafariHost::Script()); }
    std::unique_ptr<FakeSafariHost> host(FakeSafariHost::Script script)
    {
        // The factory captures this, so each handler built for a hook writes into m_recorder.
        return std::make_unique<FakeSafariHost>(
            [this] { return std::make_unique<RecordingHandler>(m_recorder); }, std::move(script));
    }

    Recorder m_recorder;
};

// One request of each kind, with its answer when the browser has the
// object and when it does not.
struct ObjectCase {
    const char* name;
    std::function<void(std::function<void(std::optional<std::int64_t>)>)> ask;
    std::function<void(FakeSafariHost::Script&)> remove;
    std::int64_t expected;
};

// Adapts a completion taking an optional object into one taking its optional identifier, so all
// five requests share one recorder type.
template <class Object>
std::function<void(std::optional<Object>)>
identifiedBy(std::function<void(std::optional<std::int64_t>)> done)
{
    return [done](std::optional<Object> object) {
        done(object ? std::optional(object->identifier()) : std::nullopt);
    };
}

// The present pass expects a default Script to answer window 1, tab 2, page 3 and toolbar item 4.
// The tab containing page 3 is tab 2 again.
std::vector<ObjectCase> objectCases()
{
    return {
        {"active window",
         [](auto done) {
             SFSafariApplication::getActiveWindowWithCompletionHandler(
                 identifiedBy<SFSafariWindow>(done));
         },
         [](auto& script) { script.activeWindow.reset(); }, 1},
        {"active tab",
         [](auto done) {
             SFSafariWindow(1).getActiveTabWithCompletionHandler(identifiedBy<SFSafariTab>(done));
         },
         [](auto& script) { script.activeTabs.clear(); }, 2},
        {"active page",
         [](auto done) {
             SFSafariTab(2).getActivePageWithCompletionHandler(identifiedBy<SFSafariPage>(done));
         },
         [](auto& script) { script.activePages.clear(); }, 3},
        {"toolbar item",
         [](auto done) {
             SFSafariWindow(1).getToolbarItemWithCompletionHandler(
                 identifiedBy<SFSafariToolbarItem>(done));
         },
         [](auto& script) { script.toolbarItems.clear(); }, 4},
        {"containing tab",
         [](auto done) {
             SFSafariPage(3).getContainingTabWithCompletionHandler(identifiedBy<SFSafariTab>(done));
         },
         [](auto& script) { script.containingTabs.clear(); }, 2},
    };
}

// Two passes: first with a default Script, then with every case's object removed from it. Each
// request must complete exactly once with the identifier or nothing, and every request must reach
// the fake, giving 2 × 5 = 10 requests in total.
TEST_F(SafariExtensionRuntimeTest, requestsCompleteWithTheBrowsersObjectOrNothingOffTheMainThread)
{
    const auto fake = host();
    std::set<std::thread::id> completionThreads;
    for (const bool present : {true, false}) {
        FakeSafariHost::Script script;
        for (const auto& objectCase : objectCases()) {
            if (!present) {
                objectCase.remove(script);
            }
        }
        fake->setScript(script);
        for (const auto& objectCase : objectCases()) {
            CompletionRecorder<std::optional<std::int64_t>> completion;
            objectCase.ask(completion.handler());
            ASSERT_TRUE(completion.waitForCall()) << objectCase.name;
            EXPECT_EQ(completion.callCount(), 1);
            const auto expected = present ? std::optional(objectCase.expected) : std::nullopt;
            EXPECT_EQ(std::get<0>(completion.arguments()), expected) << objectCase.name;
            completionThreads.insert(completion.callingThread());
        }
    }
    // Every reply came on the connection's one reader thread.
    EXPECT_EQ(completionThreads.size(), 1u);
    EXPECT_FALSE(completionThreads.contains(std::this_thread::get_id()));
    EXPECT_EQ(fake->requests().size(), 2 * objectCases().size());
}

TEST_F(SafariExtensionRuntimeTest, pagePropertiesCarryTheUrlTitleAndActivityOrNothing)
{
    FakeSafariHost::Script script;
    // Page 3 has every property, and page 5 has no URL, an empty title and is not active. Page 9
    // is unknown, so its request must complete with nothing rather than empty properties.
    script.properties = {{3, {"https://example.com/a", "A", true}}, {5, {std::nullopt, "", false}}};
    const auto fake = host(script);
    const std::vector<std::pair<std::int64_t, std::optional<SFSafariPageProperties>>> cases{
        {3, SFSafariPageProperties{"https://example.com/a", "A", true}},
        {5, SFSafariPageProperties{std::nullopt, "", false}},
        {9, std::nullopt},
    };
    for (const auto& [page, expected] : cases) {
        CompletionRecorder<std::optional<SFSafariPageProperties>> completion;
        SFSafariPage(page).getPropertiesWithCompletionHandler(completion.handler());
        ASSERT_TRUE(completion.waitForCall());
        EXPECT_EQ(std::get<0>(completion.arguments()), expected) << page;
    }
}

// No fake host exists in this test. Requests still complete, with nothing and on another thread,
// and with no hello received the toolbar item reports it takes no image.
TEST_F(SafariExtensionRuntimeTest, withoutABrowserEveryRequestCompletesWithNothingOnAnotherThread)
{
    CompletionRecorder<std::optional<SFSafariWindow>> window;
    SFSafariApplication::getActiveWindowWithCompletionHandler(window.handler());
    ASSERT_TRUE(window.waitForCall());
    EXPECT_FALSE(std::get<0>(window.arguments()));
    EXPECT_NE(window.callingThread(), std::this_thread::get_id());

    CompletionRecorder<std::optional<SFSafariPageProperties>> properties;
    SFSafariPage(3).getPropertiesWithCompletionHandler(properties.handler());
    ASSERT_TRUE(properties.waitForCall());
    EXPECT_FALSE(std::get<0>(properties.arguments()));
    EXPECT_FALSE(SFSafariToolbarItem(4).respondsToSetImage());
}

// The fake sends seven hooks and then a validate. Because hooks run in order, the validate answer
// means every earlier record is in hooks. Each hook gets its own handler, so 7 + 1 = 8 are made.
// Hooks run neither on the test thread nor on the connection's reader thread.
TEST_F(SafariExtensionRuntimeTest, hooksReachANewHandlerEachInTheBrowsersOrderOffTheMainThread)
{
    const auto fake = host();
    fake->message(3, "VisualStatus", Json::parse(R"({"status":1,"ratio":0.5,"gone":null})"));
    fake->willNavigate(3, "https://example.com/next");
    fake->blocked(3, {"https://ads.example/a.js", "https://ads.example/a.js"}, "cb");
    fake->willNavigate(3, std::nullopt);
    fake->popoverWillShow(1, Json{{"x", 100}, {"y", 20}, {"width", 30}, {"height", 30}});
    fake->popoverDidClose(1);
    fake->popoverWillShow(1, Json());
    // Hooks run in order: once this one is answered, those before have run.
    ASSERT_TRUE(fake->validate(1));
    // Drops the validate record so the comparison covers only the seven hooks above.
    m_recorder.hooks.pop_back();

    std::vector<std::string> order;
    for (const auto& record : m_recorder.hooks) {
        // Hooks without text give a trailing space, as in "popoverWillShow 1 ".
        order.push_back(record.hook + " " + std::to_string(record.object) + " " + record.text);
        EXPECT_NE(record.thread, std::this_thread::get_id());
        EXPECT_NE(record.thread, fake->readerThread());
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "message 3 VisualStatus", "willNavigate 3 https://example.com/next",
                         "blocked 3 cb", "willNavigate 3 (none)", "popoverWillShow 1 ",
                         "popoverDidClose 1 ", "popoverWillShow 1 "}));
    const auto& userInfo = m_recorder.hooks[0].userInfo;
    // JSON numbers keep their kind: 1 becomes an integer and 0.5 a double. The null "gone" entry
    // is dropped.
    EXPECT_EQ(*userInfo.find("status"), PlistValue(std::int64_t{1}));
    EXPECT_EQ(*userInfo.find("ratio"), PlistValue(0.5));
    EXPECT_FALSE(userInfo.contains("gone"));
    // Both copies of the repeated URL are kept.
    EXPECT_EQ(m_recorder.hooks[2].urls.size(), 2u);
    EXPECT_EQ(m_recorder.handlersMade, 8);

    std::lock_guard lock(m_recorder.presenter->mutex);
    // The rectangle with x 100 presents at 100. The close follows popoverDidClose, and the null
    // rectangle presents with no button.
    EXPECT_EQ(m_recorder.presenter->events,
              (std::vector<std::string>{"present 100", "close", "present none"}));
}

TEST_F(SafariExtensionRuntimeTest, validationAnswersOnceWithTheHandlersBadge)
{
    const auto fake = host();
    // The first case answers once with badge "5". The second answers twice, first (true, nothing)
    // then (false, nothing), and the fake must report the first answer.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases{{"5", false},
                                                                         {std::nullopt, true}};
    for (const auto& [badge, twice] : cases) {
        m_recorder.badge = badge;
        m_recorder.answerTwice = twice;
        const auto validation = fake->validate(1);
        ASSERT_TRUE(validation);
        EXPECT_TRUE(validation->enabled);
        EXPECT_EQ(validation->badge, badge);
    }
}

TEST_F(SafariExtensionRuntimeTest, popoverTestHooksReachThePresenter)
{
    const auto fake = host();
    // Each popover test hook returns the presenter's own result.
    EXPECT_EQ(fake->popoverClick("statusButton"), Json(true));
    EXPECT_EQ(fake->popoverClick("noSuchButton"), Json(false));
    EXPECT_EQ(fake->popoverSelect("profilePopupButton", 1), Json(true));
    EXPECT_EQ(fake->popoverSelect("profilePopupButton", 7), Json(false));
    EXPECT_EQ(fake->popoverState(), Json::parse(R"({"panel":1})"));

    // Without a presenter, clicks fail and the state is an empty object rather than an error.
    m_recorder.controller->setPresenter(nullptr);
    EXPECT_EQ(fake->popoverClick("statusButton"), Json(false));
    EXPECT_EQ(fake->popoverState(), Json::object());
}

// Eight calls on the items and page plus the two controller calls must arrive as nine commands, in
// the order given.
TEST_F(SafariExtensionRuntimeTest, commandsReachTheBrowserAsTheyWereGiven)
{
    const auto fake = host();
    const SFSafariToolbarItem item(4);
    const SFSafariPage page(3);
    item.setImage("ToolbarItemIcon");
    item.setImage(std::nullopt);
    item.setBadgeText("12");
    item.setBadgeText(std::nullopt);
    // Only the integer survives in the sent userInfo; the PlistData entry is missing from the
    // expected command.
    page.dispatchMessageToScriptWithName("BlockVisually", {{"count", PlistValue(std::int64_t{2})},
                                                           {"bytes", PlistValue(PlistData{1})}});
    page.reload();
    SFSafariApplication::setToolbarItemsNeedUpdate();
    m_recorder.controller->dismissPopover();
    m_recorder.controller->popoverDidCloseByItself();
    ASSERT_TRUE(fake->waitForCommands(9));

    std::vector<Json> withoutType;
    // The type field is the same on every command, so it is stripped before comparing.
    for (auto command : fake->commands()) {
        command.erase("type");
        withoutType.push_back(command);
    }
    EXPECT_EQ(
        withoutType,
        (std::vector<Json>{
            Json::parse(R"({"command":"setImage","item":4,"image":"ToolbarItemIcon"})"),
            Json::parse(R"({"command":"setImage","item":4,"image":null})"),
            Json::parse(R"({"command":"setBadge","item":4,"badge":"12"})"),
            Json::parse(R"({"command":"setBadge","item":4,"badge":null})"),
            Json::parse(
                R"({"command":"dispatchMessage","page":3,"name":"BlockVisually","userInfo":{"count":2}})"),
            Json::parse(R"({"command":"reloadPage","page":3})"),
            Json::parse(R"({"command":"toolbarItemsNeedUpdate"})"),
            Json::parse(R"({"command":"dismissPopover"})"),
            Json::parse(R"({"command":"popoverClosed"})"),
        }));
}

TEST_F(SafariExtensionRuntimeTest, helloFactsAnswerTheVersionAndWhatTheItemAndPopoverTake)
{
    // A new fake per row, each saying hello with different facts. The row with no servicesVersion
    // must make SFSafariServicesVersion() return nothing.
    for (const auto& facts :
         {SafariHostFacts{5, true, true}, SafariHostFacts{std::nullopt, false, false},
          SafariHostFacts{4, true, false}}) {
        FakeSafariHost::Script script;
        script.hello = facts;
        const auto fake = host(script);
        EXPECT_EQ(SFSafariServicesVersion(), facts.servicesVersion);
        EXPECT_EQ(SFSafariToolbarItem(4).respondsToSetImage(), facts.toolbarItemTakesImage);
        EXPECT_EQ(m_recorder.controller->respondsToDismissPopover(), facts.popoverDismissable);
    }
}

TEST_F(SafariExtensionRuntimeTest, aHostedContentBlockerReloadIsAnsweredByTheWindow)
{
    FakeSafariHost::Script script;
    // Only "failing" gets an error; any other identifier reloads without one.
    script.reloadErrors["failing"] = Error{"QuillmereBrowserErrorDomain", 4, "Rule list invalid"};
    const auto fake = host(script);
    const std::vector<std::pair<std::string, std::optional<Error>>> cases{
        {"working", std::nullopt},
        {"failing", Error{"QuillmereBrowserErrorDomain", 4, "Rule list invalid"}},
    };
    for (const auto& [identifier, expected] : cases) {
        CompletionRecorder<std::optional<Error>> completion;
        SFContentBlockerManager::reloadContentBlockerWithIdentifier(identifier,
                                                                    completion.handler());
        ASSERT_TRUE(completion.waitForCall());
        EXPECT_EQ(std::get<0>(completion.arguments()), expected) << identifier;
    }
    // The last request the fake saw carries the identifier, showing the reload went to the window
    // as a request.
    EXPECT_EQ(fake->requests().back()["identifier"], "failing");
}

TEST_F(SafariExtensionRuntimeTest, theWindowEndingTheConnectionEndsTheExtensionAndFailsWhatWaits)
{
    // A reload the window never answers fails once the window goes away.
    class SilentHandler : public SFSafariExtensionHandler {};
    // A raw socket pair stands in for the window so the test controls exactly when its end closes.
    std::array<int, 2> ends{};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
    FileDescriptor window(ends[0]);
    // The hello frame is written before the runtime starts, so the runtime reads it at once.
    const std::string hello =
        R"({"type":"hello","toolbarItemTakesImage":true,"popoverDismissable":true})"
        "\n";
    ASSERT_EQ(write(window.get(), hello.data(), hello.size()), ssize_t(hello.size()));
    std::atomic<bool> endedHeard = false;
    SafariExtensionRuntime runtime(
        FileDescriptor(ends[1]), [] { return std::make_unique<SilentHandler>(); },
        [&] { endedHeard = true; });

    CompletionRecorder<std::optional<Error>> reload;
    // Both questions are outstanding when the window end is reset below.
    SFContentBlockerManager::reloadContentBlockerWithIdentifier("x", reload.handler());
    CompletionRecorder<std::optional<SFSafariWindow>> windowQuery;
    SFSafariApplication::getActiveWindowWithCompletionHandler(windowQuery.handler());
    window.reset();

    // Returns once the connection has ended; the ended callback must have run by then.
    runtime.waitUntilEnded();
    EXPECT_TRUE(endedHeard);
    ASSERT_TRUE(reload.waitForCall());
    // The reload that was never answered fails with an error in the browser error domain. The
    // window query completes with nothing.
    ASSERT_TRUE(std::get<0>(reload.arguments()));
    EXPECT_EQ(std::get<0>(reload.arguments())->domain, "QuillmereBrowserErrorDomain");
    ASSERT_TRUE(windowQuery.waitForCall());
    EXPECT_FALSE(std::get<0>(windowQuery.arguments()));
}

TEST_F(SafariExtensionRuntimeTest, malformedFramesAreDroppedAndAnOverLongLineEndsTheConnection)
{
    const auto fake = host();
    // Dropped frames: not JSON, a page given as a string, an unknown hook, and a reply to id 999
    // that no request used. None of them ends the connection.
    fake->sendRaw("not json\n");
    fake->sendRaw(R"({"type":"hook","hook":"message","page":"3","name":"x","userInfo":{}})"
                  "\n");
    fake->sendRaw(R"({"type":"hook","hook":"unknown"})"
                  "\n");
    fake->sendRaw(R"({"type":"reply","id":999,"value":1})"
                  "\n");
    fake->message(3, "afterTheBadOnes");
    // The first hook recorded is the good message sent after them, so each bad frame reached no
    // handler.
    ASSERT_TRUE(m_recorder.waitForHooks(1));
    EXPECT_EQ(m_recorder.hooks.front().text, "afterTheBadOnes");

    // One byte over the limit with no newline is enough to end the connection without waiting for
    // the line to finish.
    fake->sendRaw(std::string(toolbar_protocol::kMaxFrameBytes + 1, ' '));
    // The connection ends before any answer sent after the line: what is
    // asked then completes with nothing.
    CompletionRecorder<std::optional<SFSafariWindow>> probe;
    SFSafariApplication::getActiveWindowWithCompletionHandler(probe.handler());
    ASSERT_TRUE(probe.waitForCall());
    EXPECT_FALSE(std::get<0>(probe.arguments())) << "the connection did not end";
}

} // namespace
