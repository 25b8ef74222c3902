/*
 * Tests the client that forwards a message to an already running instance over a Unix socket. A
 * missing socket or a stale socket file means no instance. An instance that reads the whole frame
 * and replies with the acknowledgement means delivered. Any other reply, silence past the
 * time-out, or a message that is not well formed means failed. A fake instance on its own thread
 * listens on a temporary path, gathers bytes until the sender pauses, then runs a given answer.
 * Further tests cover the same-user check on a peer and how the socket path avoids refused
 * folders.
 */
#include "platform/SingleInstanceClient.h"

#include "platform/FileDescriptor.h"
#include "platform/Paths.h"
#include "platform/Semaphore.h"
#include "platform/UnixSocketAddress.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <functional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::InstanceDelivery;
using platform::SingleInstanceMessage;
using Kind = platform::SingleInstanceMessage::Kind;
using namespace std::chrono_literals;

// The socket is bound but not listening. Returning it keeps the descriptor open, and dropping it
// leaves the socket file with nobody behind it.
platform::FileDescriptor boundSocket(const fs::path& path)
{
    platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = platform::unixSocketAddress(path);
    EXPECT_TRUE(address);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address),
              0);
    return socket;
}

// A stand-in for the running program: it takes one connection, reads what is
// sent until the sender stops, and answers as told.
class FakeInstance {
public:
    using Answer = std::function<void(int peer, const std::string& received)>;

    FakeInstance(const fs::path& path, Answer answer)
        : m_socket(boundSocket(path))
    {
        ::listen(m_socket.get(), 1);
        m_thread = std::thread([this, answer = std::move(answer)] {
            const platform::FileDescriptor peer(::accept(m_socket.get(), nullptr, nullptr));
            char buffer[256];
            // The client writes its whole frame before it waits for the answer.
            timeval wait{0, 200000};
            ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            // Reading stops at end of stream or when the 200 ms receive time-out expires. That is
            // how the end of the frame is found without knowing its length.
            for (ssize_t count = 0; (count = ::recv(peer.get(), buffer, sizeof buffer, 0)) > 0;) {
                m_received.append(buffer, static_cast<std::size_t>(count));
            }
            // The answer is sent only after the last append, so the test can read m_received once
            // the client has returned.
            answer(peer.get(), m_received);
        });
    }
    // Joining waits until the connection is taken and answered, so every test that makes an
    // instance must connect to it, or accept blocks here.
    ~FakeInstance() { m_thread.join(); }

    const std::string& received() const { return m_received; }

private:
    platform::FileDescriptor m_socket;
    std::string m_received;
    std::thread m_thread;
};

void acknowledge(int peer, const std::string&)
{
    const auto& answer = platform::kSingleInstanceAcknowledgement;
    // MSG_NOSIGNAL stops a peer that has already gone from raising SIGPIPE.
    ASSERT_EQ(::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(answer.size()));
}

class SingleInstanceClientTest : public testing::Test {
protected:
    fs::path socket() const { return m_folder.path() / "Quillmere.socket"; }

    qmtest::TempDir m_folder;
    const SingleInstanceMessage m_message{Kind::url, "quillmere://status"};
};

TEST_F(SingleInstanceClientTest, WithoutAProgramThereIsNoInstance)
{
    EXPECT_EQ(platform::sendToRunningInstance(m_message, socket()), InstanceDelivery::noInstance);
}

TEST_F(SingleInstanceClientTest, ASocketLeftByAProgramThatEndedIsNoInstance)
{
    // The descriptor closes at the end of the statement, leaving the socket file with no listener,
    // so connecting fails.
    boundSocket(socket()); // closed at once, its file left behind
    ASSERT_TRUE(fs::exists(socket()));

    EXPECT_EQ(platform::sendToRunningInstance(m_message, socket()), InstanceDelivery::noInstance);
}

TEST_F(SingleInstanceClientTest, TheRunningProgramGetsTheFrameAndAcknowledgesIt)
{
    std::string received;
    {
        const FakeInstance instance(socket(), acknowledge);
        EXPECT_EQ(platform::sendToRunningInstance(m_message, socket()),
                  InstanceDelivery::delivered);
        received = instance.received();
    }
    // The bytes received must equal the message's encoding exactly.
    EXPECT_EQ(received, *platform::encodeSingleInstanceMessage(m_message));
}

TEST_F(SingleInstanceClientTest, AnAnswerOtherThanTheAcknowledgementFails)
{
    const struct {
        const char* name;
        FakeInstance::Answer answer;
    } cases[] = {
        {"closed without answer", [](int, const std::string&) {}},
        {"another answer",
         [](int peer, const std::string&) { ::send(peer, "NO", 2, MSG_NOSIGNAL); }},
    };
    for (const auto& entry : cases) {
        // Each case binds the path again, so the previous case's socket file is removed first.
        fs::remove(socket());
        const FakeInstance instance(socket(), entry.answer);
        EXPECT_EQ(platform::sendToRunningInstance(m_message, socket(), 300ms),
                  InstanceDelivery::failed)
            << entry.name;
    }
}

TEST_F(SingleInstanceClientTest, NoAnswerInTimeFails)
{
    // The program holds the connection, unanswered, until the sender gave up.
    platform::Semaphore senderReturned(0);
    // Holding the connection open until the sender returns makes the failure come from the
    // time-out, not from a closed connection.
    const FakeInstance instance(socket(), [&senderReturned](int, const std::string&) {
        EXPECT_TRUE(senderReturned.wait(60)) << "the sender did not give up";
    });
    EXPECT_EQ(platform::sendToRunningInstance(m_message, socket(), 300ms),
              InstanceDelivery::failed);
    senderReturned.signal();
}

TEST_F(SingleInstanceClientTest, AMessageThatIsNotWellFormedIsNotSent)
{
    // An empty URL is not well formed, so the send fails even though no socket exists.
    EXPECT_EQ(platform::sendToRunningInstance({Kind::url, ""}, socket()), InstanceDelivery::failed);
}

TEST_F(SingleInstanceClientTest, PeersOfTheSameUserAreRecognised)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const platform::FileDescriptor first(ends[0]);
    const platform::FileDescriptor second(ends[1]);
    // Both ends of a socket pair belong to this process and so to the same user, while an invalid
    // descriptor is not recognised.
    EXPECT_TRUE(platform::peerIsSameUser(first.get()));
    EXPECT_FALSE(platform::peerIsSameUser(-1));
}

// A home too long for a socket's address: a private folder under the
// runtime folder that is refused (a link, or open to other users), or the
// home's own folder in it refused so, is never where the home's sockets go.
TEST(SingleInstanceSocketPathTest, ARefusedPrivateFolderIsPassedOver)
{
    // Each makes a folder refused, given the runtime's private folder and the
    // home's tag; the refused folder.
    const struct {
        const char* name;
        std::function<fs::path(const fs::path& folder, const std::string& tag,
                               const fs::path& elsewhere)>
            make;
    } cases[] = {
        {"a symbolic link",
         [](const fs::path& folder, const std::string&, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, folder);
             return folder;
         }},
        {"open to other users",
         [](const fs::path& folder, const std::string&, const fs::path&) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all);
             return folder;
         }},
        {"the home's own folder open to other users",
         [](const fs::path& folder, const std::string& tag, const fs::path&) {
             fs::create_directories(folder / tag);
             fs::permissions(folder, fs::perms::owner_all);
             fs::permissions(folder / tag, fs::perms::all);
             return folder / tag;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qmtest::TempDir home;
        const qmtest::TempDir runtime;
        const qmtest::TempDir elsewhere;
        // A 100-character folder name makes the home too long for a socket's address, so the path
        // has to come from under the runtime folder.
        const auto longHome = home.path() / std::string(100, 'h');
        fs::create_directory(longHome);
        // Both variables are restored when each pass of the loop ends.
        const qmtest::ScopedEnvironment quillmereHome("QUILLMERE_HOME", longHome.string());
        const qmtest::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
        // The refused folder is either the runtime's quillmere folder or the home's tag folder
        // inside it.
        const auto refused =
            c.make(runtime.path() / "quillmere", platform::homeTag(), elsewhere.path());

        const auto socket = platform::singleInstanceSocketPath();
        const auto folder = platform::socketDirectory();

        // Neither the socket's folder nor socketDirectory may be the refused one, and nothing may
        // point into the link's target or be created there.
        EXPECT_NE(socket.parent_path(), refused);
        EXPECT_NE(folder, refused);
        EXPECT_FALSE(socket.native().starts_with(elsewhere.path().native())) << socket;
        EXPECT_FALSE(folder.native().starts_with(elsewhere.path().native())) << folder;
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
}

} // namespace
