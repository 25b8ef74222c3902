#include "app/shell/SingleInstance.h"

#include "platform/FileLock.h"
#include "platform/InstanceLock.h"
#include "platform/SocketFolder.h"
#include "platform/UnixSocketAddress.h"

#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <system_error>

namespace qm {
namespace {

// The bytes a peer sent so far.
constexpr const char* kReceivedProperty = "received";

} // namespace

SingleInstance::SingleInstance(std::filesystem::path socket, std::filesystem::path home,
                               QObject* parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_home(std::move(home))
    , m_otherUsersPeers(platform::instanceLog(), "SingleInstance: dropped a peer of another user")
    , m_unfinishedPeers(platform::instanceLog(),
                        "SingleInstance: dropped a peer that did not finish")
    , m_malformedPeers(platform::instanceLog(), "SingleInstance: dropped a malformed message")
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance()
{
    close();
}

SingleInstance::Role SingleInstance::claim(const platform::SingleInstanceMessage& launch)
{
    const auto lockFile = platform::singleInstanceLockPath(m_home);
    const platform::FileLock deciding(lockFile);
    if (!deciding.isHeld()) {
        platform::instanceLog().error("SingleInstance: cannot take the lock " + lockFile.native());
        return Role::failed;
    }
    platform::InstanceLock running(m_home);
    switch (running.state()) {
    case platform::InstanceLock::State::held:
        return listen(std::move(running));
    case platform::InstanceLock::State::heldElsewhere:
        return handOver(launch);
    case platform::InstanceLock::State::failed:
        break;
    }
    return Role::failed;
}

SingleInstance::Role SingleInstance::handOver(const platform::SingleInstanceMessage& launch) const
{
    const auto socket = platform::recordedInstanceSocket(m_home);
    if (!socket) {
        platform::instanceLog().error("SingleInstance: the program running on " + m_home.native() +
                                      " recorded no socket");
        return Role::failed;
    }
    switch (platform::sendToRunningInstance(launch, *socket)) {
    case platform::InstanceDelivery::delivered:
        return Role::delivered;
    case platform::InstanceDelivery::tooLong:
        return Role::tooLong;
    case platform::InstanceDelivery::noInstance:
        platform::instanceLog().error("SingleInstance: the program running on " + m_home.native() +
                                      " does not listen at " + socket->native());
        return Role::failed;
    case platform::InstanceDelivery::failed:
        break;
    }
    return Role::failed;
}

SingleInstance::Role SingleInstance::listen(platform::InstanceLock running)
{
    if (!platform::unixSocketAddress(m_socket)) {
        return cannotListen("its path is longer than a socket's address takes (" +
                            std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)");
    }
    const platform::SocketFolderHold folder(m_socket.parent_path());
    if (!folder.ready()) {
        return cannotListen("its folder is refused");
    }
    // Left behind by a program that ended without removing it.
    std::error_code error;
    std::filesystem::remove(m_socket, error);
    if (!m_server.listen(QString::fromStdString(m_socket.native()))) {
        return cannotListen(m_server.errorString().toStdString());
    }
    if (!running.recordSocket(m_socket)) {
        platform::instanceLog().error("SingleInstance: cannot record the socket in " +
                                      m_home.native());
        m_server.close();
        return Role::failed;
    }
    m_running.emplace(std::move(running));
    return Role::first;
}

void SingleInstance::close()
{
    if (m_server.isListening()) {
        m_server.close();
        platform::removeSocket(m_socket);
    }
}

SingleInstance::Role SingleInstance::cannotListen(const std::string& reason)
{
    m_listenFailure = "cannot listen at " + m_socket.native() + ": " + reason;
    platform::instanceLog().error("SingleInstance: " + m_listenFailure);
    return Role::cannotListen;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* peer = m_server.nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!platform::peerIsSameUser(static_cast<int>(peer->socketDescriptor()))) {
            m_otherUsersPeers.note();
            peer->abort();
            continue;
        }
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readPeer(peer); });
        QTimer::singleShot(kPeerTimeoutMilliseconds, peer, [this, peer] {
            if (peer->state() == QLocalSocket::ConnectedState) {
                m_unfinishedPeers.note();
                peer->abort();
            }
        });
        readPeer(peer);
    }
}

void SingleInstance::readPeer(QLocalSocket* peer)
{
    QByteArray received = peer->property(kReceivedProperty).toByteArray();
    const auto room = static_cast<qint64>(platform::kSingleInstanceMaxFrameBytes) + 1 -
                      static_cast<qint64>(received.size());
    received += peer->read(room);
    const auto frame = platform::decodeSingleInstanceFrame(
        std::string_view(received.constData(), static_cast<std::size_t>(received.size())));
    switch (frame.status) {
    case platform::SingleInstanceFrame::Status::incomplete:
        peer->setProperty(kReceivedProperty, received);
        return;
    case platform::SingleInstanceFrame::Status::malformed:
        m_malformedPeers.note();
        peer->abort();
        return;
    case platform::SingleInstanceFrame::Status::complete:
        break;
    }
    peer->setProperty(kReceivedProperty, QByteArray());
    const auto& acknowledgement = platform::kSingleInstanceAcknowledgement;
    peer->write(acknowledgement.data(), static_cast<qint64>(acknowledgement.size()));
    peer->disconnectFromServer();
    emit messageReceived(frame.message);
}

} // namespace qm
