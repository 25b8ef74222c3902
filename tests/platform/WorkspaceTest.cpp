#include "platform/Workspace.h"

#include "platform/FileDescriptor.h"
#include "platform/MainQueue.h"
#include "platform/SingleInstanceClient.h"
#include "platform/UnixSocketAddress.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::Workspace;

class WorkspaceTest : public testing::Test {
protected:
    void SetUp() override { platform::mainQueue().pump(); }
    void TearDown() override { platform::mainQueue().pump(); }

    Workspace::URLHandler recorder()
    {
        return [this](const std::string& url) {
            EXPECT_TRUE(platform::MainQueue::isMainThread());
            m_received.push_back(url);
        };
    }

    std::vector<std::string> m_received;
};

TEST_F(WorkspaceTest, HandsURLsToTheHandlerOnTheMainQueue)
{
    Workspace workspace;
    workspace.setURLHandler(recorder());

    workspace.deliverURL("quillmere://blockwebsite");
    EXPECT_TRUE(m_received.empty());
    platform::mainQueue().pump();

    EXPECT_EQ(m_received, std::vector<std::string>{"quillmere://blockwebsite"});
}

TEST_F(WorkspaceTest, KeepsURLsThatArriveBeforeTheHandler)
{
    Workspace workspace;
    workspace.deliverURL("quillmere://status");
    workspace.deliverURL("quillmere://activate");
    platform::mainQueue().pump();

    workspace.setURLHandler(recorder());
    platform::mainQueue().pump();

    EXPECT_EQ(m_received, (std::vector<std::string>{"quillmere://status", "quillmere://activate"}));
}

// An opener that writes the address it was given beside itself.
class WorkspaceOpenerTest : public testing::Test {
protected:
    WorkspaceOpenerTest()
    {
        // Written whole, then renamed: the file never shows half written.
        std::ofstream(opener()) << "#!/bin/sh\ncd \"$(dirname \"$0\")\" && printf '%s' \"$1\" > "
                                   "opening && mv opening opened\n";
        fs::permissions(opener(), fs::perms::owner_all);
    }

    fs::path opener() const { return m_folder.path() / "opener"; }
    fs::path opened() const { return m_folder.path() / "opened"; }

    std::string waitForOpened() const
    {
        for (int attempt = 0; attempt < 600 && !fs::exists(opened()); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::ifstream stream(opened());
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    qmtest::TempDir m_folder;
};

TEST_F(WorkspaceOpenerTest, OpensWebAddressesWithTheOpener)
{
    Workspace workspace(opener());

    EXPECT_TRUE(workspace.openURL("https://example.com/support/?a=1&b=2"));

    EXPECT_EQ(waitForOpened(), "https://example.com/support/?a=1&b=2");
}

TEST_F(WorkspaceOpenerTest, RefusesEverythingButWebAddresses)
{
    Workspace workspace(opener());

    for (const auto* url :
         {"file:///etc/passwd", "mailto:someone@example.com", "javascript:alert(1)", "-h",
          "https://", "example.com", "https://exa mple.com"}) {
        EXPECT_FALSE(workspace.openURL(url)) << url;
    }
    EXPECT_TRUE(workspace.openURL("HTTP://example.com"));
    EXPECT_EQ(waitForOpened(), "HTTP://example.com");
}

// A URL of the application's scheme, when the program does not run, starts
// it with the URL (the opener stands in for the program).
TEST_F(WorkspaceOpenerTest, StartsTheApplicationWithItsURLWhenItDoesNotRun)
{
    Workspace workspace("/nonexistent/opener", opener());

    EXPECT_TRUE(workspace.openURL("QUILLMERE://blockwebsite"));

    EXPECT_EQ(waitForOpened(), "QUILLMERE://blockwebsite");
}

TEST_F(WorkspaceOpenerTest, HandsTheApplicationsURLsToTheRunningProgram)
{
    const auto path = platform::singleInstanceSocketPath();
    const platform::FileDescriptor server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = platform::unixSocketAddress(path);
    ASSERT_TRUE(address);
    fs::remove(path);
    ASSERT_EQ(::bind(server.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address),
              0);
    ::listen(server.get(), 1);
    Workspace workspace("/nonexistent/opener", opener());

    EXPECT_TRUE(workspace.openURL("quillmere://status"));

    const platform::FileDescriptor peer(::accept(server.get(), nullptr, nullptr));
    std::string received;
    char buffer[64];
    const auto expected = *platform::encodeSingleInstanceMessage(
        {platform::SingleInstanceMessage::Kind::url, "quillmere://status"});
    while (received.size() < expected.size()) {
        const auto count = ::recv(peer.get(), buffer, sizeof buffer, 0);
        ASSERT_GT(count, 0);
        received.append(buffer, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(received, expected);
    const auto& answer = platform::kSingleInstanceAcknowledgement;
    ::send(peer.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(peer.get(), SHUT_WR);
    // The program was reached: the hand-over ends (the client lets go of
    // the connection), and no program is started.
    pollfd ended{peer.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 60'000), 1);
    EXPECT_EQ(::recv(peer.get(), buffer, sizeof buffer, 0), 0);
    EXPECT_FALSE(fs::exists(opened()));
    fs::remove(path);
}

} // namespace
