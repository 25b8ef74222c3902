/*
 * Finds the socket of the program already running on a home and hands it one framed message.
 * sendToRunningInstance connects, checks the peer's user, sends the frame without blocking past a
 * deadline and reads back the acknowledgement. waitFor bounds each poll by the time left.
 * readAnswer collects at most a little more than the acknowledgement, so that a wrong or longer
 * reply is told apart without reading on.
 */
#include "platform/SingleInstanceClient.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/InstanceLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UnixSocketAddress.h"
#include "platform/io/WriteAll.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the events until the deadline; false when it passes first.
bool waitFor(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        // Rounded up, so that a few microseconds left still wait a whole millisecond rather than
        // spin with zero; a deadline already passed gives 0, which polls once without waiting.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A poll error other than EINTR is reported like a passed deadline: false.
        return ready > 0;
    }
}

// Reads until the peer closes, the deadline or more than the acknowledgement.
std::string readAnswer(int socket, Clock::time_point deadline)
{
    std::string answer;
    char buffer[16];
    // Stops once the answer holds more bytes than the acknowledgement: with the 4-byte "QMOK", a
    // fifth byte already proves a mismatch.
    while (answer.size() <= kSingleInstanceAcknowledgement.size() &&
           waitFor(socket, POLLIN, deadline)) {
        // Poll has said data is there; MSG_DONTWAIT turns a spurious wakeup into EAGAIN, which
        // loops back to poll instead of blocking past the deadline.
        const auto count = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0) {
            answer.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }
    return answer;
}

} // namespace

std::filesystem::path singleInstanceLockPath(const std::filesystem::path& home)
{
    return home / "Quillmere.lock";
}

std::filesystem::path singleInstanceSocketPath()
{
    // Its name keeps homes apart in a runtime folder that several share.
    return socketDirectory() / ("Quillmere-" + homeTag(dataRoot()) + ".socket");
}

std::filesystem::path runningInstanceSocket(const std::filesystem::path& home)
{
    return recordedInstanceSocket(home).value_or(singleInstanceSocketPath());
}

InstanceDelivery sendToRunningInstance(const SingleInstanceMessage& message,
                                       const std::filesystem::path& socketPath,
                                       std::chrono::milliseconds timeout)
{
    // Too long a text is told apart, once an instance is found to take it.
    const bool tooLong = message.text.size() > kSingleInstanceMaxTextBytes;
    // A too long text is not encoded, yet the connect below still runs, so noInstance is reported
    // ahead of tooLong when nothing listens.
    const auto frame = tooLong ? std::nullopt : encodeSingleInstanceMessage(message);
    const auto address = unixSocketAddress(socketPath);
    // Fails without connecting when the encoder refused the message for another reason, or the
    // path does not fit a socket address.
    if ((!tooLong && !frame) || !address) {
        instanceLog().error("SingleInstance: cannot send this message to " + socketPath.native());
        return InstanceDelivery::failed;
    }
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        return InstanceDelivery::failed;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
        0) {
        const int error = errno;
        // ENOENT means no socket file and ECONNREFUSED a socket file with no listener left; both
        // mean no program is running.
        if (error == ECONNREFUSED || error == ENOENT) {
            return InstanceDelivery::noInstance;
        }
        instanceLog().error("SingleInstance: cannot connect to " + socketPath.native() + ": " +
                            errorText(error));
        return InstanceDelivery::failed;
    }
    // Checked before anything is sent, so a message never reaches a program running as another
    // user.
    if (!peerIsSameUser(socket.get())) {
        instanceLog().error("SingleInstance: the program at " + socketPath.native() +
                            " runs as another user");
        return InstanceDelivery::failed;
    }
    if (tooLong) {
        instanceLog().error("SingleInstance: the message is longer than the running program takes");
        return InstanceDelivery::tooLong;
    }
    // One deadline covers both sending and the answer, so the whole exchange takes at most the
    // timeout.
    const auto deadline = Clock::now() + timeout;
    const auto waitForRoom = [&] { return waitFor(socket.get(), POLLOUT, deadline); };
    // An answer that differs from the acknowledgement, including one cut short by the deadline or
    // by the peer closing, counts as failed.
    if (!sendAll(socket.get(), *frame, MSG_DONTWAIT, waitForRoom) ||
        readAnswer(socket.get(), deadline) != kSingleInstanceAcknowledgement) {
        instanceLog().error("SingleInstance: the running program did not take the message");
        return InstanceDelivery::failed;
    }
    return InstanceDelivery::delivered;
}

} // namespace platform
