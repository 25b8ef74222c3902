#include "app/shell/SingleInstance.h"

#include "platform/DelayedDispatch.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UnixSocketAddress.h"
#include "support/ChildTestProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/qt/QtTestSupport.h"

#include <QSignalSpy>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::InstanceDelivery;
using platform::SingleInstanceMessage;
using qm::SingleInstance;
using Kind = platform::SingleInstanceMessage::Kind;

class SingleInstanceTest : public testing::Test {
protected:
    fs::path socket() const { return m_runtime.path() / "Quillmere.socket"; }
    fs::path home() const { return m_home.path(); }

    // Another launch, on a thread of its own: this one runs the event loop
    // the instance answers on.
    InstanceDelivery launch(const SingleInstanceMessage& message)
    {
        auto sent = std::async(std::launch::async, [this, message] {
            return platform::sendToRunningInstance(message, socket());
        });
        EXPECT_TRUE(qmtest::waitUntil([&sent] {
            return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        return sent.get();
    }

    // Another launch's claim on the home, on a thread of its own.
    SingleInstance::Role laterLaunch(const fs::path& itsSocket, const fs::path& itsHome = {})
    {
        auto claimed = std::async(std::launch::async, [&] {
            return SingleInstance(itsSocket, itsHome.empty() ? home() : itsHome)
                .claim({Kind::url, "quillmere://status"});
        });
        EXPECT_TRUE(qmtest::waitUntil([&claimed] {
            return claimed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        return claimed.get();
    }

    // Bytes sent on a connection of their own; what came back.
    std::string sendRaw(const std::string& bytes)
    {
        auto answered = std::async(std::launch::async, [this, bytes] {
            const platform::FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const auto address = platform::unixSocketAddress(socket());
            if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address),
                          sizeof *address) != 0) {
                return std::string();
            }
            ::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            std::string answer;
            char buffer[16];
            for (ssize_t count = 0; (count = ::recv(peer.get(), buffer, sizeof buffer, 0)) > 0;) {
                answer.append(buffer, static_cast<std::size_t>(count));
            }
            return answer;
        });
        EXPECT_TRUE(qmtest::waitUntil([&answered] {
            return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        return answered.get();
    }

    qmtest::TempDir m_home;
    qmtest::TempDir m_runtime;
};

TEST_F(SingleInstanceTest, TheFirstLaunchListensAndLaterOnesHandItTheirMessages)
{
    SingleInstance first(socket(), home());
    ASSERT_EQ(first.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    EXPECT_TRUE(first.isListening());
    struct stat status {};
    ASSERT_EQ(::stat(socket().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u) << "the socket is the user's alone";
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    const SingleInstanceMessage messages[] = {
        {Kind::url, "quillmere://status"},
        {Kind::file, "/tmp/Profile.quillmere"},
        {Kind::reopen, {}},
    };
    for (const auto& message : messages) {
        EXPECT_EQ(launch(message), InstanceDelivery::delivered);
    }

    ASSERT_TRUE(qmtest::waitUntil([&received] { return received.size() == 3; }));
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(received.at(index).at(0).value<SingleInstanceMessage>(), messages[index]);
    }
}

TEST_F(SingleInstanceTest, ALaterLaunchIsDeliveredAndDoesNotListen)
{
    SingleInstance first(socket(), home());
    ASSERT_EQ(first.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    auto second = std::async(std::launch::async, [this] {
        SingleInstance later(socket(), home());
        return std::pair(later.claim({Kind::reopen, {}}), later.isListening());
    });
    ASSERT_TRUE(qmtest::waitUntil([&second] {
        return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(second.get(), std::pair(SingleInstance::Role::delivered, false));
}

// The lock in the home decides, whatever runtime folder each launch has:
// the later one hands its message to the socket the first recorded.
TEST_F(SingleInstanceTest, ALaterLaunchWithAnotherRuntimeFolderReachesTheProgramOnItsHome)
{
    SingleInstance first(socket(), home());
    ASSERT_EQ(first.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    const SingleInstanceMessage url{Kind::url, "quillmere://status"};
    const SingleInstanceMessage tooLong{
        Kind::url, "quillmere://" + std::string(platform::kSingleInstanceMaxTextBytes, 'x')};
    qmtest::TempDir otherRuntime;

    for (const auto& message : {url, tooLong}) {
        auto second = std::async(std::launch::async, [&] {
            SingleInstance later(otherRuntime.path() / "Quillmere.socket", home());
            return std::pair(later.claim(message), later.isListening());
        });
        ASSERT_TRUE(qmtest::waitUntil([&second] {
            return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        EXPECT_EQ(second.get(), std::pair(message == url ? SingleInstance::Role::delivered
                                                         : SingleInstance::Role::tooLong,
                                          false));
    }

    ASSERT_TRUE(qmtest::waitUntil([&received] { return received.size() == 1; }));
    EXPECT_EQ(received.at(0).at(0).value<SingleInstanceMessage>(), url);
    EXPECT_TRUE(fs::is_empty(otherRuntime.path()));
}

// A program that holds the home but does not answer (it hangs) keeps a
// later launch from running beside it.
TEST_F(SingleInstanceTest, ALaterLaunchDoesNotRunBesideAProgramThatDoesNotAnswer)
{
    SingleInstance first(socket(), home());
    ASSERT_EQ(first.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    first.close(); // as a program that hangs, or has stopped listening while it quits

    SingleInstance later(m_runtime.path() / "other.socket", home());
    EXPECT_EQ(later.claim({Kind::reopen, {}}), SingleInstance::Role::failed);
    EXPECT_FALSE(later.isListening());
}

// A run that cannot listen (its socket's path is too long) says why and
// leaves the home: a run with a shorter path claims it and takes later launches.
TEST_F(SingleInstanceTest, ARunThatCannotListenLeavesTheHomeToTheNext)
{
    const auto tooLong = m_runtime.path() / (std::string(sizeof(sockaddr_un::sun_path), 'q'));
    SingleInstance refused(tooLong, home());
    EXPECT_EQ(refused.claim({Kind::reopen, {}}), SingleInstance::Role::cannotListen);
    EXPECT_EQ(refused.listenFailure(),
              "cannot listen at " + tooLong.native() +
                  ": its path is longer than a socket's address takes (107 bytes)");
    EXPECT_FALSE(refused.isListening());

    SingleInstance running(socket(), home());
    ASSERT_EQ(running.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    EXPECT_EQ(running.listenFailure(), "");
    EXPECT_EQ(laterLaunch(m_runtime.path() / "later.socket"), SingleInstance::Role::delivered);
}

// A home whose path is too long for a socket's address listens in the
// home's socket folder, beside its other sockets, and is reached there.
TEST_F(SingleInstanceTest, AHomeTooLongForASocketPathClaimsAndTakesLaterLaunches)
{
    const auto longHome = home() / std::string(100, 'h');
    fs::create_directory(longHome);
    const qmtest::ScopedEnvironment quillmereHome("QUILLMERE_HOME", longHome.string());
    const qmtest::ScopedEnvironment runtime("XDG_RUNTIME_DIR", m_runtime.path().string());
    const auto socket = platform::singleInstanceSocketPath();
    EXPECT_EQ(socket.parent_path(), m_runtime.path() / "quillmere" / platform::homeTag());
    EXPECT_EQ(socket.parent_path(), platform::socketDirectory());

    SingleInstance first(socket, longHome);
    ASSERT_EQ(first.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    EXPECT_EQ(laterLaunch(platform::singleInstanceSocketPath(), longHome),
              SingleInstance::Role::delivered);
    EXPECT_TRUE(qmtest::waitUntil([&received] { return received.size() == 1; }));
}

// A long home's socket folder holds every socket of the home and goes with
// the last of them, whichever goes last.
TEST_F(SingleInstanceTest, ALongHomesSocketFolderGoesWithItsLastSocket)
{
    const auto longHome = home() / std::string(100, 'h');
    fs::create_directory(longHome);
    const qmtest::ScopedEnvironment quillmereHome("QUILLMERE_HOME", longHome.string());
    const qmtest::ScopedEnvironment runtime("XDG_RUNTIME_DIR", m_runtime.path().string());
    const auto folder = platform::socketDirectory();
    for (const bool instanceGoesLast : {true, false}) {
        SCOPED_TRACE(instanceGoesLast ? "the launch socket goes last"
                                      : "the notification socket goes last");
        auto instance =
            std::make_unique<SingleInstance>(platform::singleInstanceSocketPath(), longHome);
        ASSERT_EQ(instance->claim({Kind::reopen, {}}), SingleInstance::Role::first);
        auto center = std::make_unique<platform::DistributedNotificationCenter>(folder);
        auto observation = center->addObserver("extensionUpdate", std::nullopt,
                                               [](const platform::DistributedNotification&) {});
        ASSERT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);

        const std::function<void()> endInstance = [&instance] {
            instance->close();
            instance.reset();
        };
        const std::function<void()> endCenter = [&observation, &center] {
            observation.reset();
            center.reset();
        };
        (instanceGoesLast ? endCenter : endInstance)();
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
        (instanceGoesLast ? endInstance : endCenter)();
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsReplaced)
{
    {
        const platform::FileDescriptor dead(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = platform::unixSocketAddress(socket());
        ASSERT_EQ(::bind(dead.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address),
                  0);
    }
    SingleInstance instance(socket(), home());

    EXPECT_EQ(instance.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    EXPECT_EQ(launch({Kind::reopen, {}}), InstanceDelivery::delivered);
}

TEST_F(SingleInstanceTest, MalformedAndOversizedMessagesAreDroppedUnanswered)
{
    SingleInstance instance(socket(), home());
    ASSERT_EQ(instance.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    QSignalSpy received(&instance, &SingleInstance::messageReceived);
    const std::string oversized =
        *platform::encodeSingleInstanceMessage({Kind::url, "quillmere://x"}) +
        std::string(platform::kSingleInstanceMaxFrameBytes, 'x');

    for (const auto& bytes : {std::string("GET / HTTP/1.1\r\n\r\n"), oversized}) {
        EXPECT_EQ(sendRaw(bytes), "");
    }
    // A peer that stops half-way is dropped when its time is up.
    EXPECT_EQ(sendRaw("QMSI"), "");

    EXPECT_EQ(received.size(), 0);
}

// Idle connections that never finish a message are dropped when their time
// is up and logged at most once a second, with how many went since the
// last line, not once each.
TEST_F(SingleInstanceTest, AFloodOfIdlePeersIsLoggedAtMostOnceASecond)
{
    SingleInstance instance(socket(), home());
    ASSERT_EQ(instance.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    constexpr int kPeers = 200;
    platform::LogCapture capture;
    const auto start = std::chrono::steady_clock::now();

    // Each peer connects, sends nothing and waits to be dropped.
    auto dropped = std::async(std::launch::async, [this] {
        std::vector<platform::FileDescriptor> peers;
        const auto address = platform::unixSocketAddress(socket());
        for (int index = 0; index < kPeers; ++index) {
            peers.emplace_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (::connect(peers.back().get(), reinterpret_cast<const sockaddr*>(&*address),
                          sizeof *address) != 0) {
                return false;
            }
        }
        char byte = 0;
        return std::ranges::all_of(
            peers, [&byte](const auto& peer) { return ::recv(peer.get(), &byte, 1, 0) == 0; });
    });
    ASSERT_TRUE(qmtest::waitUntil([&dropped] {
        return dropped.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    ASSERT_TRUE(dropped.get());

    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    const auto messages = capture.messages();
    const auto lines =
        static_cast<std::size_t>(std::ranges::count_if(messages, [](const std::string& message) {
            return message.starts_with("SingleInstance: dropped a peer that did not finish");
        }));
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, static_cast<std::size_t>(seconds) + 1);
}

// The folder where the program with few descriptors below listens; the
// test puts "done" there once it is done with it.
constexpr const char* kFewDescriptorsFolder = "QM_FEW_DESCRIPTORS_FOLDER";
// Its limit of open files.
constexpr rlim_t kFewDescriptors = 128;

// This process may open at most `count` files while the object lives.
class ScopedOpenFileLimit {
public:
    explicit ScopedOpenFileLimit(rlim_t count)
    {
        rlimit limit{};
        m_set = ::getrlimit(RLIMIT_NOFILE, &m_previous) == 0;
        limit = m_previous;
        limit.rlim_cur = count;
        m_set = m_set && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~ScopedOpenFileLimit()
    {
        if (m_set) {
            ::setrlimit(RLIMIT_NOFILE, &m_previous);
        }
    }
    ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
    ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;

    bool set() const { return m_set; }

private:
    rlimit m_previous{};
    bool m_set = false;
};

// The running program of the test below, in a process of its own with few
// descriptors: it takes the launch that comes after the burst of idle peers,
// and says once that it had none left (its dispatch clock stands still, so
// the throttled line holds back what follows).
TEST(SingleInstanceFewDescriptorsTest, DISABLED_TakesALaunchWithFewDescriptors)
{
    const char* folder = std::getenv(kFewDescriptorsFolder);
    ASSERT_TRUE(folder);
    const platform::ManualDispatchClock clock;
    const platform::LogCapture log;
    SingleInstance instance(fs::path(folder) / "Quillmere.socket", fs::path(folder) / "home");
    ASSERT_EQ(instance.claim({Kind::reopen, {}}), SingleInstance::Role::first);
    // Not a signal spy: under the sanitizers, the first look at a type needs
    // descriptors of its own, which a full table refuses.
    std::vector<SingleInstanceMessage> received;
    QObject::connect(
        &instance, &SingleInstance::messageReceived,
        [&received](const SingleInstanceMessage& message) { received.push_back(message); });
    {
        // Room again before the instance goes, for the same reason.
        const ScopedOpenFileLimit few(kFewDescriptors);
        ASSERT_TRUE(few.set());
        // Serving until the test is done: the launch's answer must get out.
        ASSERT_TRUE(qmtest::waitUntil([&] { return fs::exists(fs::path(folder) / "done"); },
                                      std::chrono::minutes(1)));
    }
    EXPECT_EQ(received, (std::vector<SingleInstanceMessage>{{Kind::reopen, {}},
                                                            {Kind::url, "quillmere://status"}}));
    EXPECT_TRUE(instance.isListening());
    EXPECT_EQ(log.count("SingleInstance: a peer waits, no descriptor or memory is left to "
                        "accept it; listening goes on"),
              1U);
}

// A burst of idle connections beyond the running program's open files (the
// desktop's usual limit is 1,024) neither ends its listening nor keeps a
// later launch out: the oldest idle peers make room.
TEST_F(SingleInstanceTest, ALaunchAfterMoreIdlePeersThanTheProgramHasDescriptorsIsDelivered)
{
    fs::create_directory(m_runtime.path() / "home");
    const qmtest::ScopedEnvironment folder(kFewDescriptorsFolder, m_runtime.path().string());
    qmtest::ChildTestProcess running(
        "SingleInstanceFewDescriptorsTest.DISABLED_TakesALaunchWithFewDescriptors");
    ASSERT_TRUE(running.started());
    const auto address = platform::unixSocketAddress(socket());
    const auto connectPeer = [&address] {
        platform::FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // Against a hang only: a connection waits while the backlog is full.
        const timeval patience{30, 0};
        ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        return ::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address),
                         sizeof *address) == 0
                   ? std::move(peer)
                   : platform::FileDescriptor();
    };
    ASSERT_TRUE(qmtest::waitUntil([&] { return connectPeer().valid() || running.ended(); }));
    // A malformed message and a launch first: under the sanitizers, the
    // program's first look at a type (its log's stream, its peers) needs
    // descriptors of its own, which a full table refuses.
    EXPECT_EQ(sendRaw("junk"), "");
    ASSERT_EQ(launch({Kind::reopen, {}}), InstanceDelivery::delivered);

    auto burst = std::async(std::launch::async, [&connectPeer] {
        std::vector<platform::FileDescriptor> peers;
        for (rlim_t index = 0; index < kFewDescriptors + 50; ++index) {
            peers.push_back(connectPeer());
        }
        return peers;
    });
    ASSERT_TRUE(qmtest::waitUntil(
        [&burst] { return burst.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::minutes(1)));
    const auto idle = burst.get();

    EXPECT_EQ(launch({Kind::url, "quillmere://status"}), InstanceDelivery::delivered);
    std::ofstream(m_runtime.path() / "done").put('\n');
    EXPECT_TRUE(running.succeeded());
}

} // namespace
