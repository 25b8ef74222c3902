/*
 * Binds Unix datagram sockets, reads from them and sends to them. bind creates the socket and an
 * eventfd, sets the file mode and credential passing, and hands both to the receiver, whose thread
 * polls the two. A readable socket leads to receiveOne, which drops truncated datagrams, those
 * without credentials and those from another user before calling the handler; a readable eventfd
 * ends the thread. The destructor signals the eventfd, joins the thread, closes the socket and
 * removes its file. sendUnixDatagram connects, sends without blocking and maps the outcome to a
 * DatagramDelivery.
 */
#include "platform/UnixDatagram.h"

#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/ProcessExit.h"
#include "platform/SocketFolder.h"
#include "platform/UnixSocketAddress.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace platform {
namespace {

// Set up before main, so it outlives receiver threads of static owners at exit.
const Logger datagramLog("notifications");

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path)
{
    auto address = unixSocketAddress(path);
    if (!address) {
        datagramLog.error("UnixDatagram: socket path too long: " + path.native());
    }
    return address;
}

FileDescriptor datagramSocket()
{
    return FileDescriptor(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

// Waits until the connected receiver has room in its queue.
bool waitForRoom(int socket, std::chrono::milliseconds patience)
{
    pollfd entry{socket, POLLOUT, 0};
    int result = 0;
    do {
        // A poll interrupted by a signal starts again with the full patience, so the whole wait
        // can last longer than patience.
        result = ::poll(&entry, 1, static_cast<int>(patience.count()));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

} // namespace

std::unique_ptr<UnixDatagramReceiver>
UnixDatagramReceiver::bind(std::filesystem::path path, std::size_t maximumSize, Handler handler)
{
    const auto address = socketAddress(path);
    if (!address) {
        return nullptr;
    }
    auto socket = datagramSocket();
    FileDescriptor stop(::eventfd(0, EFD_CLOEXEC));
    // SO_PASSCRED makes the kernel attach the sender's credentials to each datagram received;
    // without it, receiveOne would drop every datagram as lacking them.
    const int passCredentials = 1;
    // The socket's own mode becomes the file's mode at bind time.
    const bool bound =
        socket.valid() && stop.valid() && ::fchmod(socket.get(), 0600) == 0 &&
        ::setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &passCredentials,
                     sizeof passCredentials) == 0 &&
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    if (!bound) {
        const int error = errno;
        datagramLog.error("UnixDatagram: cannot bind " + path.native() + ": " + errorText(error));
        return nullptr;
    }
    return std::make_unique<UnixDatagramReceiver>(Key(), std::move(path), std::move(socket),
                                                  std::move(stop), maximumSize, std::move(handler));
}

// Key is private, so only bind can call this constructor. m_thread is declared last, so the thread
// starts only after every other member it reads is set up.
UnixDatagramReceiver::UnixDatagramReceiver(Key, std::filesystem::path path, FileDescriptor socket,
                                           FileDescriptor stop, std::size_t maximumSize,
                                           Handler handler)
    : m_path(std::move(path))
    , m_socket(std::move(socket))
    , m_stop(std::move(stop))
    , m_buffer(maximumSize)
    , m_handler(std::move(handler))
    , m_thread([this] { run(); })
{
    removeAtProcessEnd(m_path);
}

UnixDatagramReceiver::~UnixDatagramReceiver()
{
    const std::uint64_t one = 1;
    // Writing 1 makes the eventfd readable, which wakes the poll in run.
    if (::write(m_stop.get(), &one, sizeof one) != sizeof one) {
        datagramLog.fault("UnixDatagram: cannot stop the receiver: " + errorText(errno));
    }
    // The thread is joined before the socket closes, so it never polls or reads a closed
    // descriptor.
    m_thread.join();
    m_socket.reset();
    removeSocket(m_path);
    forgetAtProcessEnd(m_path);
}

void UnixDatagramReceiver::run()
{
    for (;;) {
        pollfd entries[] = {{m_socket.get(), POLLIN, 0}, {m_stop.get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            datagramLog.error("UnixDatagram: cannot wait for datagrams: " + errorText(errno));
            return;
        }
        // The stop is checked first, so datagrams still queued when it is signalled are not read.
        if (entries[1].revents != 0) {
            return;
        }
        if (entries[0].revents != 0) {
            receiveOne();
        }
    }
}

void UnixDatagramReceiver::receiveOne()
{
    iovec data{m_buffer.data(), m_buffer.size()};
    // Room for the credentials only: anything else sent along is cut off.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT keeps a readiness without data from blocking the thread in recvmsg, where the
    // stop could not reach it.
    const auto size = ::recvmsg(m_socket.get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (size < 0) {
        if (errno != EAGAIN && errno != EINTR) {
            datagramLog.error("UnixDatagram: cannot receive: " + errorText(errno));
        }
        return;
    }
    // A datagram longer than the buffer sets MSG_TRUNC: with maximumSize 512, a 600-byte datagram
    // is dropped rather than cut.
    if (message.msg_flags & MSG_TRUNC) {
        datagramLog.error("UnixDatagram: dropped a datagram larger than " +
                          std::to_string(m_buffer.size()) + " bytes");
        return;
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    const bool hasCredentials =
        !(message.msg_flags & MSG_CTRUNC) && header && header->cmsg_level == SOL_SOCKET &&
        header->cmsg_type == SCM_CREDENTIALS && header->cmsg_len == CMSG_LEN(sizeof(ucred));
    if (!hasCredentials) {
        datagramLog.error("UnixDatagram: dropped a datagram without credentials");
        return;
    }
    ucred credentials{};
    std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
    if (credentials.uid != ::getuid()) {
        datagramLog.error("UnixDatagram: dropped a datagram from user " +
                          std::to_string(credentials.uid));
        return;
    }
    // size is the datagram's length, at most the buffer's; an empty datagram gives the handler an
    // empty span.
    m_handler(std::span<const std::uint8_t>(m_buffer.data(), static_cast<std::size_t>(size)));
}

DatagramDelivery sendUnixDatagram(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes,
                                  std::chrono::milliseconds patience)
{
    const auto address = socketAddress(path);
    if (!address) {
        return DatagramDelivery::failed;
    }
    const auto socket = datagramSocket();
    // When socket or connect fails, the loop is skipped and errno is the value that call left.
    const bool connected =
        socket.valid() &&
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    while (connected) {
        // MSG_NOSIGNAL keeps a send on a failing socket from raising SIGPIPE, and MSG_DONTWAIT
        // turns a full receiver queue into EAGAIN.
        if (::send(socket.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
            return DatagramDelivery::sent;
        }
        // On a full queue the code waits for room and retries the send; only when patience runs
        // out does it report busy.
        if (errno == EINTR || (errno == EAGAIN && waitForRoom(socket.get(), patience))) {
            continue;
        }
        if (errno == EAGAIN) {
            return DatagramDelivery::busy;
        }
        break;
    }
    const int error = errno;
    // ENOENT means there is no file at the path; ECONNREFUSED means there is a file with nothing
    // bound to it.
    if (error == ECONNREFUSED || error == ENOENT) {
        return DatagramDelivery::noReceiver;
    }
    datagramLog.error("UnixDatagram: cannot send to " + path.native() + ": " + errorText(error));
    return DatagramDelivery::failed;
}

} // namespace platform
