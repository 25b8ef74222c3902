#pragma once

#include "platform/FileDescriptor.h"
#include "platform/InstanceLock.h"
#include "platform/SingleInstanceClient.h"
#include "platform/SingleInstanceMessage.h"
#include "platform/ThrottledLogLine.h"

#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QLocalSocket;
class QSocketNotifier;

namespace qm {

// One running program per home. A launch decides under the home's launch
// lock: when no program holds the home's instance lock, it takes it for the
// process's life, listens on its socket in the runtime folder and records
// that socket in the lock's file; otherwise it hands its message (a URL, a
// file or a reopen) to the socket the running program recorded and ends,
// whatever its own runtime folder is. Peers of another user, peers that do
// not finish their message in time and malformed or oversized messages are
// dropped and logged, at most once a second each with a count. A peer that
// finds no descriptor left in the process waits while the oldest peer still
// sending is dropped, or, when there is none, while accepting pauses a
// moment: the socket is never given up. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first,        // this process listens: it is the running program
        delivered,    // the running program took the message: this launch ends
        tooLong,      // a program runs, but the message's text is too long for it (logged)
        failed,       // neither: the running program does not answer, or a lock failed (logged)
        cannotListen, // no program runs, but this one cannot listen (listenFailure() says why)
    };

    // Seconds a peer may take to send its whole message.
    static constexpr int kPeerTimeoutMilliseconds = 2000;
    // How long accepting pauses when no descriptor is left and no peer can
    // be dropped to free one.
    static constexpr int kAcceptPauseMilliseconds = 100;

    explicit SingleInstance(std::filesystem::path socket = platform::singleInstanceSocketPath(),
                            std::filesystem::path home = platform::dataRoot(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Under the launch lock: hands the launch's message to the program
    // running on the home, or, when none runs, takes the instance lock,
    // removes a dead socket file and listens. A claim that cannot listen
    // leaves the lock to the next launch.
    [[nodiscard]] Role claim(const platform::SingleInstanceMessage& launch);

    bool isListening() const { return m_listener.valid(); }
    // Why the claim could not listen, in words; empty after any other end.
    const std::string& listenFailure() const { return m_listenFailure; }
    // Stops listening and removes the socket (a long home's socket folder
    // with its last socket). The instance lock stays until the object goes:
    // later launches on the home are told that this program does not answer
    // until it has ended.
    void close();

signals:
    // A later launch's message, after it was acknowledged.
    void messageReceived(const platform::SingleInstanceMessage& message);

private:
    Role handOver(const platform::SingleInstanceMessage& launch) const;
    // With the instance lock held: listens and records the socket.
    Role listen(platform::InstanceLock running);
    Role cannotListen(const std::string& reason);
    void acceptConnections();
    // A connection accepted: checked, then read until its message is whole.
    void takePeer(int connection);
    // No descriptor is left for the next peer: the oldest peer still sending
    // is dropped; false when there is none.
    bool dropOldestWaitingPeer();
    void pauseAccepting();
    void readPeer(QLocalSocket* peer);

    const std::filesystem::path m_socket;
    const std::filesystem::path m_home;
    std::optional<platform::InstanceLock> m_running;
    std::string m_listenFailure;
    // Peers dropped in a flood are logged at most once a second each way.
    platform::ThrottledLogLine m_otherUsersPeers;
    platform::ThrottledLogLine m_unfinishedPeers;
    platform::ThrottledLogLine m_malformedPeers;
    platform::ThrottledLogLine m_descriptorsExhausted;
    platform::FileDescriptor m_listener;
    std::unique_ptr<QSocketNotifier> m_acceptable;
};

} // namespace qm

// The message travels by value in queued signals.
Q_DECLARE_METATYPE(platform::SingleInstanceMessage)
