/*
 * Tests the distributed notification centre, which carries named notifications, each with an
 * optional object and plist user info, between processes of one user as Unix datagrams. A centre
 * that is observing binds one private socket, named dn-, its process ID and .sock, in its folder.
 * That socket goes with the last observer or with the centre. post() sends to every observer
 * socket in the folder. Observers receive matching notifications on the main queue or on a queue
 * they name. Tests whose names begin with DISABLED_ run only as children started by other tests.
 */
#include "platform/DistributedNotificationCenter.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ProcessExit.h"
#include "platform/Semaphore.h"
#include "platform/SerialQueue.h"
#include "platform/UnixDatagram.h"
#include "support/ChildTestProcess.h"
#include "support/HostilePlists.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::DistributedNotification;
using platform::DistributedNotificationCenter;
using platform::PlistDictionary;
using platform::PlistValue;

// Seconds to wait for a posted notification to arrive before the test fails.
constexpr double kDeliveryPatienceSeconds = 10;
// Child test processes read the folder to use from this environment variable.
constexpr const char* kFolderVariable = "QM_DISTRIBUTED_TEST_FOLDER";

// A socket file left behind by a process that is gone: bound, then closed.
void leaveStaleSocket(const std::filesystem::path& path)
{
    // Once closed, nothing receives on the socket file, so a send to it is refused as it would be
    // for a process that has died.
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path, which holds 108 bytes on Linux.
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
}

class DistributedNotificationCenterTest : public testing::Test {
protected:
    // Runs main-queue work left over by earlier tests first.
    void SetUp() override { platform::mainQueue().pump(); }

    // The observer sockets in the folder.
    std::vector<std::filesystem::path> sockets() const
    {
        std::vector<std::filesystem::path> found;
        // Only files named with the dn- prefix count; other files in the folder are ignored.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename().string().starts_with("dn-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // Observes name on the main queue, collecting what arrives.
    DistributedNotificationCenter::Observation collect(std::string name,
                                                       std::optional<std::string> object,
                                                       std::vector<DistributedNotification>& into)
    {
        // into is captured by reference and must outlive the returned Observation.
        return center.addObserver(std::move(name), std::move(object),
                                  [&into](const DistributedNotification& n) { into.push_back(n); });
    }

    // Posts a last notification and pumps until it arrives: everything sent
    // to the observer socket before it has then been handled.
    void flush()
    {
        bool arrived = false;
        // The flush observer is dropped when flush returns, leaving the test's own observers as
        // they were.
        auto observation = center.addObserver(
            "flush", std::nullopt, [&](const DistributedNotification&) { arrived = true; });
        center.post("flush", "");
        ASSERT_TRUE(
            platform::mainQueue().pumpUntil([&] { return arrived; }, kDeliveryPatienceSeconds));
    }

    // folder is declared before center, so it is created first and destroyed last, outliving the
    // centre's socket.
    qmtest::TempDir folder;
    DistributedNotificationCenter center{folder.path()};
};

TEST_F(DistributedNotificationCenterTest, PostReachesObserversOfThisProcessOnTheMainQueue)
{
    std::vector<DistributedNotification> received;
    bool onMainThread = false;
    // The callback runs on the main queue, so it fires only while the test pumps.
    auto observation =
        center.addObserver("extensionUpdate", std::nullopt, [&](const DistributedNotification& n) {
            received.push_back(n);
            onMainThread = platform::MainQueue::isMainThread();
        });

    // The user info is a plist dictionary sent along with the name and object.
    center.post("extensionUpdate", "QuillmereExtension", {{"select", true}});

    ASSERT_TRUE(platform::mainQueue().pumpUntil([&] { return !received.empty(); },
                                                kDeliveryPatienceSeconds));
    // The notification arrives whole: its name, object and user info equal what was posted.
    EXPECT_EQ(received.front(), (DistributedNotification{
                                    "extensionUpdate", "QuillmereExtension", {{"select", true}}}));
    EXPECT_TRUE(onMainThread);
}

TEST_F(DistributedNotificationCenterTest, ObserversSelectByNameAndObject)
{
    std::vector<DistributedNotification> fromExtension;
    std::vector<DistributedNotification> fromAnyone;
    std::vector<DistributedNotification> otherName;
    // An observer with an object gets only posts for that object; nullopt accepts any object;
    // another name gets nothing.
    auto a = collect("extensionUpdate", "QuillmereExtension", fromExtension);
    auto b = collect("extensionUpdate", std::nullopt, fromAnyone);
    auto c = collect("syncPending", std::nullopt, otherName);

    center.post("extensionUpdate", "SomethingElse");
    center.post("extensionUpdate", "QuillmereExtension");
    flush();

    ASSERT_EQ(fromExtension.size(), 1u);
    EXPECT_EQ(fromExtension[0].object, "QuillmereExtension");
    ASSERT_EQ(fromAnyone.size(), 2u);
    EXPECT_EQ(fromAnyone[0].object, "SomethingElse");
    EXPECT_TRUE(otherName.empty());
}

TEST_F(DistributedNotificationCenterTest, ManyPostsArriveWholeAndInOrder)
{
    constexpr int kPosts = 100;
    std::vector<DistributedNotification> received;
    auto observation = collect("syncPending", std::nullopt, received);

    // Posts from another thread while the main thread pumps, as another process would.
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i) {
            center.post("syncPending", std::to_string(i));
        }
    });
    // The poster is joined before any check, even when pumpUntil gives up.
    const bool all = platform::mainQueue().pumpUntil([&] { return received.size() == kPosts; },
                                                     kDeliveryPatienceSeconds);
    poster.join();

    ASSERT_TRUE(all) << received.size();
    // Each object is its post's sequence number, so any loss or reordering shows here.
    for (int i = 0; i < kPosts; ++i) {
        EXPECT_EQ(received[i].object, std::to_string(i));
    }
}

TEST_F(DistributedNotificationCenterTest, DefaultCentreUsesTheRuntimeFolder)
{
    auto& defaultCenter = DistributedNotificationCenter::defaultCenter();
    // defaultCenter returns the same instance each time.
    EXPECT_EQ(&defaultCenter, &DistributedNotificationCenter::defaultCenter());
    bool arrived = false;
    auto observation =
        defaultCenter.addObserver("extensionUpdate", "QuillmereExtension",
                                  [&](const DistributedNotification&) { arrived = true; });

    std::vector<std::string> names;
    // The test expects the runtime folder to hold nothing but the socket this observer bound.
    for (const auto& entry : std::filesystem::directory_iterator(platform::runtimeDirectory())) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("dn-")) << names[0];

    defaultCenter.post("extensionUpdate", "QuillmereExtension");
    EXPECT_TRUE(platform::mainQueue().pumpUntil([&] { return arrived; }, kDeliveryPatienceSeconds));
}

// A home too long for a socket's address in its runtime folder: a centre on
// the home's socket folder still binds its socket there and is reached.
TEST(DistributedNotificationLongHomeTest, ACentreOfALongHomeIsReached)
{
    const qmtest::TempDir home;
    const qmtest::TempDir runtime;
    // 100 extra characters push a socket address in the home past what sun_path holds.
    const auto longHome = home.path() / std::string(100, 'h');
    std::filesystem::create_directory(longHome);
    const qmtest::ScopedEnvironment quillmereHome("QUILLMERE_HOME", longHome.string());
    const qmtest::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
    DistributedNotificationCenter center;
    bool arrived = false;
    auto observation = center.addObserver("extensionUpdate", std::nullopt,
                                          [&](const DistributedNotification&) { arrived = true; });

    center.post("extensionUpdate", "QuillmereExtension");

    EXPECT_TRUE(platform::mainQueue().pumpUntil([&] { return arrived; }, kDeliveryPatienceSeconds));
    // The socket folder is a subfolder of the XDG_RUNTIME_DIR folder, not of the long home.
    EXPECT_EQ(platform::socketDirectory().parent_path(), runtime.path() / "quillmere");
}

TEST_F(DistributedNotificationCenterTest, DeliversOnTheObserversQueue)
{
    platform::SerialQueue queue("com.kestrelmoor.test.distributed");
    platform::Semaphore delivered(0);
    std::thread::id deliveredOn;
    // This overload delivers on the given serial queue instead of the main queue, so nothing needs
    // pumping.
    auto observation = center.addObserver("extensionUpdate", std::nullopt, queue,
                                          [&](const DistributedNotification&) {
                                              deliveredOn = std::this_thread::get_id();
                                              delivered.signal();
                                          });

    center.post("extensionUpdate", "QuillmereExtension");

    ASSERT_TRUE(delivered.wait(kDeliveryPatienceSeconds));
    // The serial queue's own thread ran the callback.
    EXPECT_NE(deliveredOn, std::this_thread::get_id());
}

TEST_F(DistributedNotificationCenterTest, RemovedObserverGetsNothingMore)
{
    std::vector<DistributedNotification> removed;
    std::vector<DistributedNotification> kept;
    auto gone = collect("extensionUpdate", std::nullopt, removed);
    auto stays = collect("extensionUpdate", std::nullopt, kept);
    // Resetting an Observation removes that observer; the other one stays.
    gone.reset();

    center.post("extensionUpdate", "QuillmereExtension");
    flush();

    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(DistributedNotificationCenterTest, OnePrivateSocketWhileObservedRemovedWithTheLastObserver)
{
    std::vector<DistributedNotification> ignored;
    EXPECT_TRUE(sockets().empty());
    auto first = collect("extensionUpdate", std::nullopt, ignored);
    auto second = collect("syncPending", std::nullopt, ignored);

    // Two observations share one socket.
    const auto files = sockets();
    ASSERT_EQ(files.size(), 1u);
    const auto name = files[0].filename().string();
    // The name carries the process ID, which is how sockets of ended processes are told apart from
    // live ones.
    EXPECT_TRUE(name.starts_with("dn-" + std::to_string(::getpid()) + "-")) << name;
    EXPECT_TRUE(name.ends_with(".sock")) << name;
    struct stat status {};
    ASSERT_EQ(::lstat(files[0].c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // Mode 0600: only the owner can send to the socket.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The socket stays while any observer remains.
    first.reset();
    EXPECT_EQ(sockets().size(), 1u);
    second.reset();
    EXPECT_TRUE(sockets().empty());
}

TEST_F(DistributedNotificationCenterTest, DestroyingTheCentreRemovesItsSocket)
{
    std::vector<DistributedNotification> ignored;
    // Declared outside the block so that it outlives its centre.
    DistributedNotificationCenter::Observation observation;
    {
        DistributedNotificationCenter other(folder.path());
        observation = other.addObserver("extensionUpdate", std::nullopt,
                                        [](const DistributedNotification&) {});
        EXPECT_EQ(sockets().size(), 1u);
    }
    EXPECT_TRUE(sockets().empty());
    observation.reset(); // outliving its centre is harmless
}

TEST_F(DistributedNotificationCenterTest, BadDatagramsAreDroppedAndLogged)
{
    std::vector<DistributedNotification> received;
    auto observation = collect("extensionUpdate", std::nullopt, received);
    const auto socket = sockets().at(0);
    // One datagram lacks the expected framing and one is a byte over the size limit. Each is
    // dropped with its own log line, the oversized one already by the datagram layer.
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
        {{'j', 'u', 'n', 'k'}, "DistributedNotificationCenter: dropped a malformed datagram"},
        {std::vector<std::uint8_t>(platform::kMaximumDistributedNotificationSize + 1, 'Q'),
         "UnixDatagram: dropped a datagram larger than 65536 bytes"},
    };
    for (const auto& [datagram, message] : cases) {
        // A fresh capture for each case, so each message is checked against its own datagram.
        platform::LogCapture capture;
        // The datagram goes straight to the observer socket, bypassing post.
        ASSERT_EQ(platform::sendUnixDatagram(socket, datagram), platform::DatagramDelivery::sent);
        flush();
        EXPECT_TRUE(capture.contains(message)) << message;
    }
    EXPECT_TRUE(received.empty());
}

// A flood of malformed datagrams is logged at most once a second, not once
// each.
TEST_F(DistributedNotificationCenterTest, AFloodOfMalformedDatagramsIsLoggedAtMostOnceASecond)
{
    std::vector<DistributedNotification> received;
    auto observation = collect("extensionUpdate", std::nullopt, received);
    const auto socket = sockets().at(0);
    platform::LogCapture capture;
    const auto start = std::chrono::steady_clock::now();

    // 500 malformed datagrams sent in one burst.
    for (int index = 0; index < 500; ++index) {
        ASSERT_EQ(platform::sendUnixDatagram(socket, std::vector<std::uint8_t>{'j', 'u', 'n', 'k'}),
                  platform::DatagramDelivery::sent);
    }
    flush();

    // Whole seconds elapsed, rounded down.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    const auto messages = capture.messages();
    const auto lines =
        static_cast<std::size_t>(std::ranges::count_if(messages, [](const std::string& message) {
            return message.starts_with("DistributedNotificationCenter: dropped ");
        }));
    EXPECT_GE(lines, 1u);
    // At most one line for each second begun: a run of 1.7 seconds truncates to 1 and allows 2
    // lines.
    EXPECT_LE(lines, static_cast<std::size_t>(seconds) + 1);
    EXPECT_TRUE(received.empty());
}

// A datagram as a hostile sender of this user makes it: any user info bytes.
std::vector<std::uint8_t> rawDatagram(std::string_view name, std::vector<std::uint8_t> userInfo)
{
    // Four marker bytes and version 1, then the name, an object and the user info. Each field is a
    // 32-bit little-endian length followed by its bytes; a 15-byte name, for example, gets 15, 0,
    // 0, 0.
    std::vector<std::uint8_t> datagram{'Q', 'M', 'D', 'N', 1};
    const auto field = [&](std::span<const std::uint8_t> bytes) {
        for (int shift = 0; shift < 32; shift += 8) {
            datagram.push_back(static_cast<std::uint8_t>(bytes.size() >> shift));
        }
        datagram.insert(datagram.end(), bytes.begin(), bytes.end());
    };
    field({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    // An empty object field.
    field({});
    field(userInfo);
    return datagram;
}

// Hostile user info is refused quickly, decoded only for a name observed,
// and the observer goes on to get the next genuine notification.
TEST_F(DistributedNotificationCenterTest, HostileUserInfoIsRefusedAndDeliveryGoesOn)
{
    std::vector<DistributedNotification> received;
    auto observation = collect("extensionUpdate", std::nullopt, received);
    const auto socket = sockets().at(0);
    // The 6000-level plist and the self-multiplying one must be refused by the user info check
    // without being expanded. Junk user info under an unobserved name is never decoded, so nothing
    // is logged for it.
    const struct {
        const char* name;
        std::vector<std::uint8_t> datagram;
        const char* logged; // nothing for a name nobody observes
    } cases[] = {
        {"deep", rawDatagram("extensionUpdate", qm::test::deeplyNestedPlist(6000)),
         "DistributedNotificationCenter: dropped extensionUpdate with malformed user info"},
        {"multiplying", rawDatagram("extensionUpdate", qm::test::selfMultiplyingPlist(64)),
         "DistributedNotificationCenter: dropped extensionUpdate with malformed user info"},
        {"unobserved", rawDatagram("somethingElse", {'j', 'u', 'n', 'k'}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each datagram is within the size limit, so it is the user info check that must drop it.
        ASSERT_LE(c.datagram.size(), platform::kMaximumDistributedNotificationSize);
        platform::LogCapture capture;
        ASSERT_EQ(platform::sendUnixDatagram(socket, c.datagram), platform::DatagramDelivery::sent);
        flush();
        if (c.logged) {
            EXPECT_TRUE(capture.contains(c.logged));
        } else {
            EXPECT_FALSE(
                capture.contains("DistributedNotificationCenter: dropped a malformed datagram"));
        }
    }
    // A genuine post afterwards shows the observer still works.
    center.post("extensionUpdate", "QuillmereExtension");
    ASSERT_TRUE(platform::mainQueue().pumpUntil([&] { return !received.empty(); },
                                                kDeliveryPatienceSeconds));
    // Only the genuine notification arrived, none of the hostile ones.
    EXPECT_EQ(received, (std::vector<DistributedNotification>{
                            {"extensionUpdate", "QuillmereExtension", {}}}));
}

TEST_F(DistributedNotificationCenterTest, DatagramsFromAnotherUserAreDropped)
{
    // Switching to another user with setresuid needs root.
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to send as another user";
    }
    std::vector<DistributedNotification> received;
    auto observation = collect("extensionUpdate", std::nullopt, received);
    // A genuine datagram, so its sender's user is the only reason for it to be dropped.
    const auto datagram =
        *platform::encodeDistributedNotification({"extensionUpdate", "QuillmereExtension", {}});
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, sockets().at(0).c_str());
    platform::LogCapture capture;

    // The child uses system calls only: it connects as root, then sends as nobody.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        // The connect is made as root, and the send as user 65534, the user the receiver logs.
        // _exit ends the child without running the parent's exit handlers or gtest's teardown.
        const bool sent = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address),
                                    sizeof address) == 0 &&
                          ::setresuid(65534, 65534, 65534) == 0 &&
                          ::send(descriptor, datagram.data(), datagram.size(), 0) >= 0;
        ::_exit(sent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must really have sent, or the drop would prove nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    flush();

    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(capture.contains("UnixDatagram: dropped a datagram from user 65534"));
}

TEST_F(DistributedNotificationCenterTest, PostRemovesSocketsOfProcessesThatAreGone)
{
    std::vector<DistributedNotification> received;
    auto observation = collect("extensionUpdate", std::nullopt, received);
    const auto live = sockets().at(0);
    // stale is a dn- socket with nobody receiving, which post removes. foreign lacks the dn-
    // prefix and notSocket is not a socket, so both stay.
    const auto stale = folder.path() / "dn-1-deadbeef.sock";
    const auto foreign = folder.path() / "single-instance.sock";
    const auto notSocket = folder.path() / "dn-2-00000000.sock";
    leaveStaleSocket(stale);
    leaveStaleSocket(foreign);
    {
        std::ofstream(notSocket) << "x";
    }

    center.post("extensionUpdate", "QuillmereExtension");
    ASSERT_TRUE(platform::mainQueue().pumpUntil([&] { return !received.empty(); },
                                                kDeliveryPatienceSeconds));

    // symlink_status checks the entry itself without following it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stale)));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(foreign)));
    EXPECT_TRUE(std::filesystem::exists(notSocket));
}

// Sockets of observers that were killed go when the centre starts to observe,
// with no post needed; a running process's stays.
TEST_F(DistributedNotificationCenterTest, ObservingRemovesSocketsOfProcessesThatEnded)
{
    // The ended socket names a process that has exited, and the running one names this test's
    // parent, so only the first goes.
    const auto ended =
        folder.path() / ("dn-" + std::to_string(qmtest::endedProcessID()) + "-0a1b2c3d.sock");
    const auto running = folder.path() / ("dn-" + std::to_string(::getppid()) + "-0a1b2c3d.sock");
    leaveStaleSocket(ended);
    leaveStaleSocket(running);

    std::vector<DistributedNotification> received;
    auto observation = collect("extensionUpdate", std::nullopt, received);

    EXPECT_FALSE(std::filesystem::exists(ended));
    EXPECT_TRUE(std::filesystem::exists(running));
    // Left are the running process's socket and this centre's own.
    EXPECT_EQ(sockets().size(), 2u);
}

TEST_F(DistributedNotificationCenterTest, FolderOpenToOthersIsNotUsed)
{
    // Giving others search permission makes the folder no longer private.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    platform::LogCapture capture;
    std::vector<DistributedNotification> received;
    auto observation = collect("extensionUpdate", std::nullopt, received);
    center.post("extensionUpdate", "QuillmereExtension");

    EXPECT_TRUE(sockets().empty());
    // Two log lines for the two operations, one for adding the observer and one for the post, and
    // no socket is bound.
    EXPECT_EQ(capture.count("DistributedNotificationCenter: folder not private: " +
                            folder.path().string()),
              2u);
}

TEST_F(DistributedNotificationCenterTest, UnsendableNotificationIsLoggedNotPosted)
{
    platform::LogCapture capture;
    // An empty name cannot be sent, so post logs instead of sending.
    center.post("", "QuillmereExtension");
    EXPECT_TRUE(capture.contains("DistributedNotificationCenter: cannot post "));
}

TEST_F(DistributedNotificationCenterTest, ReachesAnotherProcess)
{
    std::vector<DistributedNotification> received;
    auto observation = collect("extensionUpdate", "QuillmereExtension", received);

    // The child is this test program again, running only the poster below.
    qmtest::ScopedEnvironment folderForChild(kFolderVariable, folder.path().string());
    qmtest::ChildTestProcess poster("DistributedNotificationPoster.DISABLED_PostsExtensionUpdate");
    ASSERT_TRUE(poster.started());
    // The child has posted and ended before the parent pumps, so the datagram is already waiting
    // in the observer's socket.
    ASSERT_TRUE(poster.succeeded());

    ASSERT_TRUE(platform::mainQueue().pumpUntil([&] { return !received.empty(); },
                                                kDeliveryPatienceSeconds));
    EXPECT_EQ(received, (std::vector<DistributedNotification>{
                            {"extensionUpdate", "QuillmereExtension", {}}}));
}

// A stopped observer fills its socket queue; posting to it then drops at
// once instead of waiting each time, and it is logged once, not per post.
// Resumed, it gets later posts.
TEST_F(DistributedNotificationCenterTest, AStoppedObserverDoesNotHoldPostersUp)
{
    qmtest::ScopedEnvironment folderForChild(kFolderVariable, folder.path().string());
    qmtest::ChildTestProcess observer("DistributedNotificationObserver.DISABLED_WaitsForLater");
    ASSERT_TRUE(observer.started());
    // The child binds its socket some time after starting; wait up to 60 seconds for the socket to
    // appear.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sockets().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(sockets().size(), 1u);
    // SIGSTOP freezes the child, so its socket queue fills and is not drained.
    ASSERT_EQ(::kill(observer.pid(), SIGSTOP), 0);

    platform::LogCapture capture;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        // A hundred posts overflow the stopped observer's queue.
        center.post("syncPending", std::to_string(i));
    }
    // Had each post to the full queue waited out its patience, the hundred
    // would take nearly a hundred times as long on any machine; half that
    // leaves a busy machine room for the work of the posts that do not wait.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, 50 * platform::kReceiverPatience);
    // Logged once for the busy socket, not once for each dropped post.
    EXPECT_EQ(capture.count("DistributedNotificationCenter: receiver busy, dropping "
                            "notifications for " +
                            sockets().at(0).native()),
              1u);

    // Once resumed, the child drains its queue. Posts of later are repeated until it ends, since
    // earlier ones may have been dropped.
    ASSERT_EQ(::kill(observer.pid(), SIGCONT), 0);
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!observer.ended() && std::chrono::steady_clock::now() < patience) {
        center.post("later", "");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child that never ended is killed, so it is not left running.
    if (!observer.ended()) {
        ::kill(observer.pid(), SIGKILL);
    }
    EXPECT_TRUE(observer.succeeded());
}

// A process that observes and ends through endProcess() (as the programs
// quit) leaves no socket behind.
TEST_F(DistributedNotificationCenterTest, AProcessEndedAsAtItsQuitLeavesNoSocket)
{
    qmtest::ScopedEnvironment folderForChild(kFolderVariable, folder.path().string());
    qmtest::ChildTestProcess observer("DistributedNotificationObserver.DISABLED_EndsAsAtAQuit");
    ASSERT_TRUE(observer.started());
    ASSERT_TRUE(observer.succeeded());

    // The child's socket went when it ended through endProcess.
    EXPECT_TRUE(sockets().empty());
}

// Runs only as the child of AProcessEndedAsAtItsQuitLeavesNoSocket.
TEST(DistributedNotificationObserver, DISABLED_EndsAsAtAQuit)
{
    const char* folder = std::getenv(kFolderVariable);
    ASSERT_NE(folder, nullptr) << kFolderVariable << " names the folder to observe";
    DistributedNotificationCenter center(folder);
    auto observation =
        center.addObserver("later", std::nullopt, [](const DistributedNotification&) {});
    // Exactly one entry in the folder: this centre's socket.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    platform::endProcess(0);
}

// Runs only as the child of AStoppedObserverDoesNotHoldPostersUp.
TEST(DistributedNotificationObserver, DISABLED_WaitsForLater)
{
    const char* folder = std::getenv(kFolderVariable);
    ASSERT_NE(folder, nullptr) << kFolderVariable << " names the folder to observe";
    DistributedNotificationCenter center(folder);
    bool later = false;
    auto observation = center.addObserver("later", std::nullopt,
                                          [&](const DistributedNotification&) { later = true; });
    // Passes once a later post arrives after the parent resumes it, within 20 seconds.
    EXPECT_TRUE(platform::mainQueue().pumpUntil([&] { return later; }, 20));
}

// Runs only as the child of ReachesAnotherProcess, which names the folder.
TEST(DistributedNotificationPoster, DISABLED_PostsExtensionUpdate)
{
    const char* folder = std::getenv(kFolderVariable);
    ASSERT_NE(folder, nullptr) << kFolderVariable << " names the folder to post in";
    // A temporary centre posts once and is then destroyed; posting binds no socket of its own.
    DistributedNotificationCenter(folder).post("extensionUpdate", "QuillmereExtension");
}

} // namespace
