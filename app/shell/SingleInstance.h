#pragma once

#include "platform/SingleInstanceClient.h"
#include "platform/SingleInstanceMessage.h"

#include <QLocalServer>
#include <QObject>
#include <filesystem>

class QLocalSocket;

namespace qm {

// One running program per user and home. The first launch listens on the
// runtime folder's socket; a later launch hands its message (a URL, a file or
// a reopen) to it and ends. Peers of another user and malformed or oversized
// messages are logged and dropped. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first,     // this process listens: it is the running program
        delivered, // the running program took the message: this launch ends
        failed,    // neither (logged)
    };

    // Seconds a peer may take to send its whole message.
    static constexpr int kPeerTimeoutMilliseconds = 2000;

    explicit SingleInstance(std::filesystem::path socket = platform::singleInstanceSocketPath(),
                            std::filesystem::path lock = platform::singleInstanceLockPath(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Under the lock: hands the launch's message to the running program, or,
    // when none answers at the socket, removes a dead socket file and listens.
    [[nodiscard]] Role claim(const platform::SingleInstanceMessage& launch);

    bool isListening() const { return m_server.isListening(); }
    // Stops listening and removes the socket: later launches start anew.
    void close() { m_server.close(); }

signals:
    // A later launch's message, after it was acknowledged.
    void messageReceived(const platform::SingleInstanceMessage& message);

private:
    void acceptConnections();
    void readPeer(QLocalSocket* peer);

    const std::filesystem::path m_socket;
    const std::filesystem::path m_lock;
    QLocalServer m_server;
};

} // namespace qm

// The message travels by value in queued signals.
Q_DECLARE_METATYPE(platform::SingleInstanceMessage)
