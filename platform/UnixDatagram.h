#pragma once

#include "platform/FileDescriptor.h"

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
    // Stops and joins the thread, then removes the socket file. Must not run
    // inside the handler.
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

enum class DatagramDelivery { sent, noReceiver, failed };

// Sends one datagram to the socket bound at path. noReceiver: there is no
// socket there, or nothing is bound to it any more (its process is gone).
// A receiver whose queue stays full for a second misses the datagram (failed,
// logged), so a stuck process cannot hold the sender up for long.
DatagramDelivery sendUnixDatagram(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes);

} // namespace platform
