/*
 * Gives tests file helpers: writing and reading whole files, backdating timestamps, and leaving a
 * socket file on disk.
 */
#include "support/FileText.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

namespace qmtest {

void writeFile(const std::filesystem::path& file, std::string_view contents)
{
    // Missing parent directories are created first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Checked after writing, so a failed open throws too.
    if (!stream) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string readFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        // A missing or non-regular file reads as this marker rather than throwing, so a comparison
        // shows it in the failure message.
        return "<missing>";
    }
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void makeOlderThan(const std::filesystem::path& item, std::chrono::seconds age)
{
    // Ten extra seconds keep the item strictly older than age; for 60 s the times are set 70 s
    // before now.
    const auto then = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age -
                                                           std::chrono::seconds(10));
    // Sets both the access and the modification time.
    const utimbuf times{then, then};
    if (::utime(item.c_str(), &times) != 0) {
        throw std::runtime_error("cannot age " + item.string());
    }
}

void makeSocketFile(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, hence >=. The zeroed address supplies that NUL
    // after the copy.
    if (path.native().size() >= sizeof address.sun_path) {
        throw std::runtime_error("too long for a socket: " + path.string());
    }
    path.native().copy(address.sun_path, path.native().size());
    // A datagram socket is enough, because nothing connects to it; binding alone creates the file.
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address),
                                             sizeof address) == 0;
    // Closing the socket leaves the bound file in place.
    if (socket >= 0) {
        ::close(socket);
    }
    if (!bound) {
        throw std::runtime_error("cannot make the socket file " + path.string());
    }
}

} // namespace qmtest
