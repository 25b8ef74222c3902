#pragma once

#include "platform/FileDescriptor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace platform {

// A Unix datagram socket bound to a file of its own, read by a thread of its
// own. Only datagrams sent by processes of the same user and no larger than
// the bound reach the handler, in the order they arrived; the rest are dropped
// with a log line. The handler runs on the receiving thread.
class UnixDatagramReceiver {
    struct Key {
        explicit Key() = default;
    };

public:
    using Handler = std::function<void(std::span<const std::uint8_t>)>;

    // Binds a socket (file mode 0600) at path, which must not exist yet, and
    // starts reading; nothing, after a log line, when that fails.
    static std::unique_ptr<UnixDatagramReceiver> bind(std::filesystem::path path,
                                                      std::size_t maximumSize, Handler handler);

    UnixDatagramReceiver(Key, std::filesystem::path path, FileDescriptor socket,
                         FileDescriptor stop, std::size_t maximumSize, Handler handler);
    // Stops and joins the thread, then removes the socket file; a process
    // ended by endProcess() removes it too. Must not run inside the handler.
    ~UnixDatagramReceiver();
    UnixDatagramReceiver(const UnixDatagramReceiver&) = delete;
    UnixDatagramReceiver& operator=(const UnixDatagramReceiver&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    void run();
    void receiveOne();

    std::filesystem::path m_path;
    FileDescriptor m_socket;
    FileDescriptor m_stop;
    std::vector<std::uint8_t> m_buffer;
    Handler m_handler;
    std::thread m_thread;
};

enum class DatagramDelivery { sent, noReceiver, busy, failed };

// How long a send waits by default for room in a receiver's full queue: long
// enough for a slow receiver to catch up, short enough that a stopped one
// costs its sender little.
inline constexpr std::chrono::milliseconds kReceiverPatience{250};

// Sends one datagram to the socket bound at path. noReceiver: there is no
// socket there, or nothing is bound to it any more (its process is gone).
// busy: the receiver's queue stayed full for `patience` (a stopped or stuck
// process), so it misses the datagram. Other failures are logged.
DatagramDelivery sendUnixDatagram(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes,
                                  std::chrono::milliseconds patience = kReceiverPatience);

} // namespace platform
