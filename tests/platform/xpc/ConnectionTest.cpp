/*
 * Drives a Connection to a test service, found through the QUILLMERE_LIBEXEC variable, and checks
 * replies, passed file handles, service restarts, the kind of each failure and invalidation. The
 * fixture builds a fresh Connection for each test and sets the test interface on it before any
 * message is sent. Messages go out through helper call objects, which wait for the reply handler
 * or the error handler. Integers the service replies with are treated as its process identifier,
 * and reaped() uses them to check that the process ended and was collected. Most tests call
 * finish() before the checks that count handler calls.
 */
#include "platform/xpc/Connection.h"

#include "XpcTestProtocol.h"
#include "platform/Semaphore.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/XpcCall.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::xpc::Connection;
using platform::xpc::ConnectionError;
using platform::xpc::FileHandle;
using platform::xpc::Object;
using platform::xpc::Value;
using qmtest::openDescriptorCount;
using qmtest::reaped;
using qmtest::TestRecord;
using qmtest::XpcCall;
using qmtest::XpcOutcome;

// Upper bound, in seconds, for the semaphore waits in the destruction test, so a signal that never
// comes fails the test instead of hanging it.
constexpr double kPatienceSeconds = 30;

// Reads the integer at position index of the reply. When there is no reply, the reply is too
// short, or the value there is not an integer, it records a non-fatal failure and returns -1. The
// test then goes on, so a pid derived from a failed call is -1 rather than an abort.
std::int64_t integerOf(const XpcOutcome& outcome, std::size_t index = 0)
{
    if (!outcome.reply || outcome.reply->size() <= index ||
        !outcome.reply->at(index).get<std::int64_t>()) {
        ADD_FAILURE() << "no integer reply";
        return -1;
    }
    return *outcome.reply->at(index).get<std::int64_t>();
}

class ConnectionTest : public testing::Test {
protected:
    // The interface is set before any send, so every message in every test is checked against it.
    ConnectionTest() { m_connection->setRemoteInterface(qmtest::testInterface()); }

    void finish() { qmtest::finishConnection(*m_connection); }

    XpcOutcome callAndWait(std::string_view selector, std::vector<Value> arguments = {})
    {
        return qmtest::sendAndWait(*m_connection, selector, std::move(arguments));
    }

    // Declared before m_connection, so the variable is already set when the Connection is built.
    // Members are destroyed in reverse order, so the variable is also still set while the
    // Connection is destroyed.
    qmtest::ScopedEnvironment m_libexec{"QUILLMERE_LIBEXEC", QM_XPC_TEST_SERVICES_DIR};
    // Held by pointer so a test can destroy the connection from inside one of its own handlers.
    std::unique_ptr<Connection> m_connection =
        std::make_unique<Connection>(std::string(qmtest::kTestServiceName));
};

TEST_F(ConnectionTest, RepliesCarryEveryKindOfValue)
{
    // Covers ordinary values, then nil, zero and false, then a nested array holding an archived
    // record next to the largest int64.
    const std::vector<std::vector<Value>> argumentLists = {
        {Value("text"), Value(-5), Value(true)},
        {Value(), Value(0), Value(false)},
        {Value(Value::Array{Value("a"), Value(Object::archived(TestRecord{"r", 3, 0.25}))}),
         Value(std::numeric_limits<std::int64_t>::max()), Value(false)},
    };
    for (const auto& arguments : argumentLists) {
        XpcCall call(*m_connection);
        call.send("echo", arguments);
        const auto outcome = call.wait();
        ASSERT_TRUE(outcome.reply);
        EXPECT_EQ(*outcome.reply, arguments);
        // Checks that the handler ran on the connection's own queue and not on the calling thread.
        EXPECT_TRUE(outcome.onConnectionQueue);
    }
    finish();
}

TEST_F(ConnectionTest, FileHandlesShareTheOpenFileAndMayBeNil)
{
    const qmtest::TempDir folder;
    std::ofstream(folder.path() / "file") << "abcdefgh";
    const FileHandle file(
        platform::FileDescriptor(::open((folder.path() / "file").c_str(), O_RDONLY | O_CLOEXEC)));

    // Both reads go through one file handle, so the second read continues where the first stopped:
    // 4 bytes of "abcd", then 4 bytes of "efgh".
    for (const auto& expected : {"abcd", "efgh"}) {
        const auto outcome = callAndWait("readFile", {Value(file)});
        ASSERT_TRUE(outcome.reply);
        EXPECT_EQ(integerOf(outcome), 4);
        EXPECT_EQ(outcome.reply->at(1), Value(expected));
    }
    // After two 4-byte reads in the service, this process sees offset 8, which shows that the two
    // processes share one open file.
    EXPECT_EQ(::lseek(file.descriptor(), 0, SEEK_CUR), 8) << "one offset for both processes";
    // A nil in the handle's place is still a valid request, and the service's first reply value is
    // then -1.
    const auto nil = callAndWait("readFile", {Value()});
    EXPECT_EQ(integerOf(nil), -1);
    // A handle the message alone holds stays open until it is sent.
    std::vector<Value> onlyInTheMessage;
    // The handle is a temporary moved into the vector, so the message is its only owner.
    onlyInTheMessage.emplace_back(FileHandle(
        platform::FileDescriptor(::open((folder.path() / "file").c_str(), O_RDONLY | O_CLOEXEC))));
    const auto alone = callAndWait("readFile", std::move(onlyInTheMessage));
    ASSERT_TRUE(alone.reply);
    EXPECT_EQ(alone.reply->at(1), Value("abcd"));
    finish();
}

TEST_F(ConnectionTest, TheServiceHasOnlyTheStandardDescriptorsAndItsConnection)
{
    const auto outcome = callAndWait("describe");
    ASSERT_TRUE(outcome.reply);
    // The descriptors expected in the service are 0 to 2 and 3, the connection, as the test name
    // states.
    EXPECT_EQ(outcome.reply->at(1),
              Value(Value::Array{Value("0"), Value("1"), Value("2"), Value("3")}));
    finish();
}

// The reply of a service that ends right after it comes alone; the next
// message starts the service again.
TEST_F(ConnectionTest, ReplyThenEndIsAReplyAndTheNextMessageStartsTheServiceAgain)
{
    std::vector<std::int64_t> pids;
    // Each of the ten rounds records the pid that replied and checks that the process was reaped
    // before the next message.
    for (int round = 0; round < 10; ++round) {
        const auto outcome = callAndWait("replyAndEnd");
        // A count of 1 means the reply handler ran and no error handler followed when the service
        // ended.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.error);
        pids.push_back(integerOf(outcome));
        EXPECT_TRUE(reaped(static_cast<pid_t>(pids.back())));
    }
    finish();
    // After sorting, std::unique returns end() only when no two pids are equal, so ten distinct
    // processes are required.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(std::unique(pids.begin(), pids.end()), pids.end()) << "a new process each time";
}

TEST_F(ConnectionTest, AServiceThatEndsWithoutReplyingFailsTheMessageOnce)
{
    // A plain exit and a crash before replying must both give interrupted.
    for (const auto* selector : {"endWithoutReply", "crash"}) {
        SCOPED_TRACE(selector);
        XpcCall call(*m_connection);
        call.send(selector);
        EXPECT_EQ(call.wait().error, ConnectionError::interrupted);
        // A later message starts a new service, which ends after its reply and must then be
        // reaped.
        const auto after = callAndWait("replyAndEnd");
        EXPECT_TRUE(reaped(static_cast<pid_t>(integerOf(after))));
        // The count is read after another message has gone through, so a late second handler call
        // on the failed message would show as 2.
        EXPECT_EQ(call.now().calls, 1);
    }
    finish();
}

struct BrokenReplyCase {
    std::string selector;
    ConnectionError error;
};

// A reply outside the operation's reply values breaks off the service: the
// message fails once, the process is reaped, the next message starts anew.
TEST_F(ConnectionTest, BrokenRepliesFailTheMessageAndEndTheService)
{
    // In these cases the first three must fail as replyInvalid and the last two as interrupted,
    // and in each case the service must be ended.
    const std::vector<BrokenReplyCase> cases = {
        {"replyDisallowedClass", ConnectionError::replyInvalid},
        {"replyUnreadableRecord", ConnectionError::replyInvalid},
        {"replyWrongKind", ConnectionError::replyInvalid},
        {"replyGarbage", ConnectionError::interrupted},
        {"replyOversized", ConnectionError::interrupted},
    };
    for (const auto& [selector, error] : cases) {
        SCOPED_TRACE(selector);
        // The pid of the running service is taken first, so the test can check that the broken
        // reply ended that very process.
        const auto before = callAndWait("describe");
        XpcCall call(*m_connection);
        call.send(selector);
        EXPECT_EQ(call.wait().error, error);
        EXPECT_TRUE(reaped(static_cast<pid_t>(integerOf(before))));
        EXPECT_EQ(call.now().calls, 1);
    }
    finish();
}

TEST_F(ConnectionTest, ASecondReplyEndsTheServiceAfterTheFirstWasDelivered)
{
    const auto outcome = callAndWait("replyTwice");
    ASSERT_TRUE(outcome.reply);
    EXPECT_TRUE(reaped(static_cast<pid_t>(integerOf(outcome))));
    const auto next = callAndWait("describe");
    // A different pid shows that the second reply ended the old process and a new one answered.
    EXPECT_NE(integerOf(next), integerOf(outcome));
    finish();
    // Checked after finish() so that a delivery of the second reply to the handler would count as
    // a second call.
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ConnectionTest, ReplyClassesCanBeWidened)
{
    // With the interface's default reply classes, the array of records the service returns is
    // refused.
    XpcCall narrow(*m_connection);
    narrow.send("records", {Value(2)});
    EXPECT_EQ(narrow.wait().error, ConnectionError::replyInvalid);

    // Widens the allowed classes for the first reply value of "records" to arrays and the test
    // record class.
    ASSERT_TRUE(m_connection->setReplyClasses(
        "records", 0,
        {std::string(platform::xpc::kArrayClass), std::string(TestRecord::kArchiveClassName)}));
    // The other two requests are refused, with false returned.
    EXPECT_FALSE(m_connection->setReplyClasses("records", 1, {}));
    EXPECT_FALSE(m_connection->setReplyClasses("describe", 0, {}));
    const auto wide = callAndWait("records", {Value(2)});
    ASSERT_TRUE(wide.reply);
    const auto records = wide.reply->at(0).unarchivedArray<TestRecord>();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    // The second record of two is expected to hold number 1 and 0.5, as the service builds them.
    EXPECT_EQ(*records->at(1), (TestRecord{"r", 1, 0.5}));
    finish();
}

TEST_F(ConnectionTest, MessagesOutsideTheInterfaceAreRefused)
{
    // Refused in turn: a selector outside the interface, an integer where echo's first value was a
    // string in the passing test, and a string that is not UTF-8.
    EXPECT_EQ(callAndWait("unknown").error, ConnectionError::requestInvalid);
    EXPECT_EQ(callAndWait("echo", {Value(1), Value(1), Value(true)}).error,
              ConnectionError::requestInvalid);
    EXPECT_EQ(callAndWait("echo", {Value("\xff"), Value(1), Value(true)}).error,
              ConnectionError::requestInvalid);
    finish();
}

TEST_F(ConnectionTest, AMissingServiceFailsTheMessage)
{
    // No service of this name can be started, and the message fails as interrupted.
    Connection missing("com.kestrelmoor.test.NoSuchService");
    missing.setRemoteInterface(qmtest::testInterface());
    XpcCall call(missing);
    call.send("describe");
    EXPECT_EQ(call.wait().error, ConnectionError::interrupted);
}

TEST_F(ConnectionTest, InvalidationFailsPendingAndLaterMessagesAndReapsTheService)
{
    const auto pid = integerOf(callAndWait("describe"));
    XpcCall pending(*m_connection);
    // This operation never replies, so the call stays pending when the connection is invalidated.
    pending.send("hang");
    m_connection->invalidate();
    EXPECT_EQ(pending.wait().error, ConnectionError::invalidated);
    EXPECT_TRUE(reaped(static_cast<pid_t>(pid)));
    // Messages sent after invalidation fail at once with the same error.
    EXPECT_EQ(callAndWait("describe").error, ConnectionError::invalidated);
    finish();
    EXPECT_EQ(pending.now().calls, 1);
}

TEST_F(ConnectionTest, DestructionInAHandlerFailsPendingMessages)
{
    const auto pid = integerOf(callAndWait("describe"));
    // Its handlers outlive the connection, so they record without asking it.
    std::atomic<int> pendingCalls{0};
    std::optional<ConnectionError> pendingError;
    platform::Semaphore pendingFailed(0);
    // The handlers capture only locals, since the connection is destroyed before the pending error
    // arrives.
    m_connection->send(
        "hang", {}, [&](std::vector<Value>) { ++pendingCalls; },
        [&](ConnectionError error) {
            pendingError = error;
            ++pendingCalls;
            pendingFailed.signal();
        });
    // The service is busy with "hang": an operation it lacks fails at once.
    platform::Semaphore destroyed(0);
    m_connection->send(
        "unknown", {}, [](std::vector<Value>) {},
        [&](ConnectionError) {
            // Destroys the connection from inside its own error handler. The pending message must
            // then fail exactly once with invalidated, and the service must be reaped.
            m_connection.reset();
            destroyed.signal();
        });
    // Waits with a limit so a handler that never runs fails the test instead of hanging.
    ASSERT_TRUE(destroyed.wait(kPatienceSeconds));
    ASSERT_TRUE(pendingFailed.wait(kPatienceSeconds));
    EXPECT_EQ(pendingError, ConnectionError::invalidated);
    EXPECT_EQ(pendingCalls, 1);
    EXPECT_TRUE(reaped(static_cast<pid_t>(pid)));
}

TEST_F(ConnectionTest, NoDescriptorIsLeft)
{
    callAndWait("describe"); // the first use of the pool and the log
    finish();
    // The baseline is taken after the first use, so that descriptors kept open for the whole run
    // are not counted as leaks.
    const auto before = openDescriptorCount();
    const qmtest::TempDir folder;
    std::ofstream(folder.path() / "file") << "abcdefgh";
    // Three connections, each passing a file, receiving a broken reply, reading again and ending
    // its service. Once each one is destroyed, the count must be back at the baseline.
    for (int round = 0; round < 3; ++round) {
        Connection connection{std::string(qmtest::kTestServiceName)};
        connection.setRemoteInterface(qmtest::testInterface());
        const FileHandle file(platform::FileDescriptor(
            ::open((folder.path() / "file").c_str(), O_RDONLY | O_CLOEXEC)));
        for (const auto* selector : {"readFile", "replyGarbage", "readFile", "replyAndEnd"}) {
            XpcCall call(connection);
            // Only "readFile" carries the file handle; the other selectors are sent with no
            // values.
            call.send(selector, std::string_view(selector) == "readFile"
                                    ? std::vector<Value>{Value(file)}
                                    : std::vector<Value>{});
            call.wait();
        }
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

} // namespace
