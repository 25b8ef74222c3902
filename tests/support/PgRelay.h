#pragma once

#include "platform/FileDescriptor.h"
#include "support/TempDir.h"

#include <condition_variable>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qmtest {

// A relay on a Unix socket of its own in front of a test cluster's server,
// which can hold a client's statement back: the client has sent it and waits
// for its answer, the server never sees it, and the test cuts the server's
// end meanwhile (pg_terminate_backend, a stopped server). Whatever the server
// sends, its end included, reaches the client. While the server is away a
// client's connection is closed at once, as a server that is not there would
// leave it. For clients that neither encrypt nor use GSSAPI, as over Unix
// sockets.
class PgRelay {
public:
    // Relays to the server whose socket is in the folder; ready() tells
    // whether it listens.
    explicit PgRelay(std::filesystem::path serverFolder);
    // Ends every connection it relays.
    ~PgRelay();
    PgRelay(const PgRelay&) = delete;
    PgRelay& operator=(const PgRelay&) = delete;

    bool ready() const { return m_listener.valid(); }
    // The server's URL (with "host=<server folder>") through the relay.
    std::string relayed(const std::string& url) const;

    // Holds back the next statement (simple query or parse) whose text holds
    // `text`, for as long as its connection lasts.
    void holdStatement(std::string text);
    // Waits at most a minute for the statement to be held: the process id of
    // the server process it was sent to, nothing when none came.
    std::optional<int> awaitHeld();

private:
    struct Link;

    void acceptConnections();
    void relayFromClient(Link& link);
    void relayFromServer(Link& link);
    // Whether the link's statement is the one to hold (then it is held).
    bool holds(Link& link, char type, const std::string& body);
    void end(Link& link);

    const std::filesystem::path m_serverFolder;
    std::filesystem::path m_serverSocket;
    TempDir m_folder;
    platform::FileDescriptor m_listener;
    // Readable once the relay stops.
    platform::FileDescriptor m_stopSignal;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::string m_holdText;
    std::optional<int> m_heldServerProcess;
    std::list<std::unique_ptr<Link>> m_links;
    std::thread m_acceptor; // last: it uses the rest
};

} // namespace qmtest
