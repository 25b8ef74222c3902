/*
 * Makes this process the only running program for a home, or hands its launch message to the one
 * that already runs. claim() takes the launch lock, then the instance lock: held means listen()
 * binds a user-only Unix socket and records its path in the lock; held elsewhere means handOver()
 * sends the message to the recorded socket. A QSocketNotifier on the listening descriptor drives
 * acceptConnections(), each peer becomes a QLocalSocket child that readPeer() fills until a frame
 * decodes, and a complete frame is acknowledged and emitted as messageReceived. Drops are counted
 * through throttled log lines, and running out of descriptors is met by dropping a waiting peer or
 * pausing.
 */
#include "app/shell/SingleInstance.h"

#include "platform/FileLock.h"
#include "platform/InstanceLock.h"
#include "platform/SocketFolder.h"
#include "platform/UnixSocketAddress.h"

#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>

namespace qm {
namespace {

// The bytes a peer sent so far.
constexpr const char* kReceivedProperty = "received";
// Connections the system keeps waiting to be accepted.
constexpr int kBacklog = 50;

// A stream socket listening at the path, which only its user may connect to
// (0600), not blocking; nothing, and the reason, when it cannot.
platform::FileDescriptor listenAt(const std::filesystem::path& path, std::string& failure)
{
    // The address is built first; a path too long for sockaddr_un gives none, and the check below
    // then fails before any bind.
    const auto address = platform::unixSocketAddress(path);
    platform::FileDescriptor socket(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The socket's own mode is the file's as it is bound (less the umask),
    // so no other user finds it open meanwhile; then exactly the user's.
    if (!socket.valid() || !address || ::fchmod(socket.get(), S_IRUSR | S_IWUSR) != 0 ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        // Nothing was bound yet on this branch, so no socket file is left to remove.
        failure = std::strerror(errno);
        return {};
    }
    // The socket file now exists, so on a failure here it is removed to leave no unlistened file
    // behind.
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(socket.get(), kBacklog) != 0) {
        failure = std::strerror(errno);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return {};
    }
    return socket;
}

} // namespace

// Each kind of dropped peer gets its own throttled line, so a flood of one kind does not hide the
// others.
SingleInstance::SingleInstance(std::filesystem::path socket, std::filesystem::path home,
                               QObject* parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_home(std::move(home))
    , m_otherUsersPeers(platform::instanceLog(), "SingleInstance: dropped a peer of another user")
    , m_unfinishedPeers(platform::instanceLog(),
                        "SingleInstance: dropped a peer that did not finish")
    , m_malformedPeers(platform::instanceLog(), "SingleInstance: dropped a malformed message")
    , m_descriptorsExhausted(platform::instanceLog(),
                             "SingleInstance: a peer waits, no descriptor or memory is left to "
                             "accept it; listening goes on")
{
}

SingleInstance::~SingleInstance()
{
    close();
}

SingleInstance::Role SingleInstance::claim(const platform::SingleInstanceMessage& launch)
{
    const auto lockFile = platform::singleInstanceLockPath(m_home);
    // Held until claim returns, so the instance lock's test, listening and recording the socket
    // all finish before another launch can decide.
    const platform::FileLock deciding(lockFile);
    if (!deciding.isHeld()) {
        platform::instanceLog().error("SingleInstance: cannot take the lock " + lockFile.native());
        return Role::failed;
    }
    // Moved into listen() when this process takes the role; on every other path it ends with this
    // call.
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
    // The socket path is read from the running program's record, so this launch reaches it
    // whatever its own runtime folder.
    const auto socket = platform::recordedInstanceSocket(m_home);
    if (!socket) {
        platform::instanceLog().error("SingleInstance: the program running on " + m_home.native() +
                                      " recorded no socket");
        return Role::failed;
    }
    // A peer that does not listen is logged with both the home and the socket path, since those
    // are what differ between the two processes.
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
    // sun_path holds the path plus its terminating NUL, hence one byte less in the message.
    if (!platform::unixSocketAddress(m_socket)) {
        return cannotListen("its path is longer than a socket's address takes (" +
                            std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)");
    }
    {
        // Scoped to this block: the folder is held only while the stale socket is removed and the
        // new one bound.
        const platform::SocketFolderHold folder(m_socket.parent_path());
        if (!folder.ready()) {
            return cannotListen("its folder is refused");
        }
        // Left behind by a program that ended without removing it.
        std::error_code error;
        // Without this removal bind would fail on the existing file; the instance lock held here
        // rules out a live program using it.
        std::filesystem::remove(m_socket, error);
        std::string failure;
        m_listener = listenAt(m_socket, failure);
        if (!m_listener.valid()) {
            return cannotListen(failure);
        }
    }
    // The notifier fires when a connection waits on the listening descriptor, in the main thread's
    // event loop.
    m_acceptable = std::make_unique<QSocketNotifier>(m_listener.get(), QSocketNotifier::Read);
    connect(m_acceptable.get(), &QSocketNotifier::activated, this,
            &SingleInstance::acceptConnections);
    // If the socket cannot be recorded, later launches could not find it, so listening is undone
    // and the lock is dropped with running.
    if (!running.recordSocket(m_socket)) {
        platform::instanceLog().error("SingleInstance: cannot record the socket in " +
                                      m_home.native());
        close();
        return Role::failed;
    }
    // Kept for the object's life, so the instance lock stays held after close() until destruction.
    m_running.emplace(std::move(running));
    return Role::first;
}

void SingleInstance::close()
{
    // Does nothing a second time, so the destructor may call it after an explicit close.
    if (m_listener.valid()) {
        // The notifier goes before the descriptor it watches is closed.
        m_acceptable.reset();
        m_listener.reset();
        platform::removeSocket(m_socket);
    }
}

SingleInstance::Role SingleInstance::cannotListen(const std::string& reason)
{
    // Kept for listenFailure(); the socket path is part of it, so the reason reads on its own.
    m_listenFailure = "cannot listen at " + m_socket.native() + ": " + reason;
    platform::instanceLog().error("SingleInstance: " + m_listenFailure);
    return Role::cannotListen;
}

void SingleInstance::acceptConnections()
{
    // Accepts every waiting connection in one activation; the nonblocking listener answers EAGAIN
    // once the backlog is empty.
    while (m_listener.valid()) {
        const int connection =
            ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // Accepted sockets are nonblocking and close on exec, like the listener.
        if (connection >= 0) {
            takePeer(connection);
            continue;
        }
        // An interrupted call or a connection the peer abandoned before acceptance is not an error
        // of the listener: try the next one.
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        }
        // A passing state (a full descriptor table, short memory): the peer
        // waits in the backlog until a descriptor is free.
        const bool noDescriptor = errno == EMFILE || errno == ENFILE;
        m_descriptorsExhausted.note();
        // After a peer was dropped the loop accepts again, as its descriptor is now free; other
        // errors, or no peer to drop, pause accepting.
        if (!noDescriptor || !dropOldestWaitingPeer()) {
            pauseAccepting();
            return;
        }
    }
}

void SingleInstance::takePeer(int connection)
{
    auto* peer = new QLocalSocket(this);
    // On failure the socket object never owned the descriptor, so it is closed by hand.
    if (!peer->setSocketDescriptor(connection)) {
        ::close(connection);
        delete peer;
        return;
    }
    // Set before any abort, so an aborted or finished peer deletes itself through the disconnected
    // signal.
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    // Checked on the raw descriptor, before any byte of the peer is read.
    if (!platform::peerIsSameUser(connection)) {
        m_otherUsersPeers.note();
        peer->abort();
        return;
    }
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readPeer(peer); });
    // Parented to the peer, so the timer goes when the peer is deleted first; a peer already
    // answered is no longer connected and is left alone.
    QTimer::singleShot(kPeerTimeoutMilliseconds, peer, [this, peer] {
        if (peer->state() == QLocalSocket::ConnectedState) {
            m_unfinishedPeers.note();
            peer->abort();
        }
    });
    // Bytes may have arrived before readyRead was connected, so the first read is not left to the
    // signal.
    readPeer(peer);
}

bool SingleInstance::dropOldestWaitingPeer()
{
    // Children come in the order they were made; a peer that got its
    // answer is closing already.
    for (auto* peer : findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
        // Answered peers are closing after disconnectFromServer and would free no descriptor soon,
        // so only peers still sending are dropped.
        if (peer->state() == QLocalSocket::ConnectedState) {
            peer->abort();
            return true;
        }
    }
    return false;
}

void SingleInstance::pauseAccepting()
{
    // The notifier would otherwise fire again at once for the same waiting connection and spin the
    // event loop.
    m_acceptable->setEnabled(false);
    QTimer::singleShot(kAcceptPauseMilliseconds, this, [this] {
        // close() may have run during the pause and reset the notifier.
        if (m_acceptable) {
            m_acceptable->setEnabled(true);
            acceptConnections();
        }
    });
}

void SingleInstance::readPeer(QLocalSocket* peer)
{
    // Bytes of earlier reads travel with the peer as a property, so each peer is decoded on its
    // own.
    QByteArray received = peer->property(kReceivedProperty).toByteArray();
    // Reads at most one byte past the largest frame: with a largest frame of 100 bytes and 60
    // already in, room is 41, and the total never exceeds 101, enough to show the decoder a
    // message that is too long.
    const auto room = static_cast<qint64>(platform::kSingleInstanceMaxFrameBytes) + 1 -
                      static_cast<qint64>(received.size());
    received += peer->read(room);
    const auto frame = platform::decodeSingleInstanceFrame(
        std::string_view(received.constData(), static_cast<std::size_t>(received.size())));
    switch (frame.status) {
    case platform::SingleInstanceFrame::Status::incomplete:
        // The partial bytes are kept for the next readyRead; the timeout set in takePeer ends a
        // peer that stops here.
        peer->setProperty(kReceivedProperty, received);
        return;
    case platform::SingleInstanceFrame::Status::malformed:
        m_malformedPeers.note();
        peer->abort();
        return;
    case platform::SingleInstanceFrame::Status::complete:
        break;
    }
    // Cleared so a later readyRead on this peer starts from nothing.
    peer->setProperty(kReceivedProperty, QByteArray());
    const auto& acknowledgement = platform::kSingleInstanceAcknowledgement;
    // The acknowledgement is queued before the message is emitted, so a slot that takes long does
    // not delay the sender's answer.
    peer->write(acknowledgement.data(), static_cast<qint64>(acknowledgement.size()));
    // Closes once the queued acknowledgement is written; the disconnected signal then deletes the
    // peer.
    peer->disconnectFromServer();
    emit messageReceived(frame.message);
}

} // namespace qm
