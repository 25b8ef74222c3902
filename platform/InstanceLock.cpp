/*
 * Takes the per-home instance lock without blocking and sorts the outcome into held, held
 * elsewhere or failed. The holder writes its socket path into the locked file, and other launches
 * read it back.
 */
#include "platform/InstanceLock.h"

#include "platform/FileContents.h"
#include "platform/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kFileName = "Quillmere.instance";

} // namespace

const Logger& instanceLog()
{
    static const Logger log("instance");
    return log;
}

InstanceLock::InstanceLock(const std::filesystem::path& home)
{
    const auto file = home / kFileName;
    FileDescriptor descriptor(
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!descriptor.valid()) {
        instanceLog().error("SingleInstance: cannot open " + file.native() + ": " +
                            std::strerror(errno));
        return;
    }
    int result = 0;
    // With LOCK_NB, a lock held by another process fails at once with EWOULDBLOCK instead of
    // waiting.
    while ((result = ::flock(descriptor.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        m_descriptor = std::move(descriptor);
        m_state = State::held;
    } else if (errno == EWOULDBLOCK) {
        m_state = State::heldElsewhere;
    } else {
        instanceLog().error("SingleInstance: cannot lock " + file.native() + ": " +
                            std::strerror(errno));
    }
}

bool InstanceLock::recordSocket(const std::filesystem::path& socket)
{
    if (m_state != State::held) {
        return false;
    }
    const auto& text = socket.native();
    // Truncating first keeps a shorter path from leaving bytes of an older one behind; a short
    // write counts as failure.
    return ::ftruncate(m_descriptor.get(), 0) == 0 &&
           ::pwrite(m_descriptor.get(), text.data(), text.size(), 0) ==
               static_cast<ssize_t>(text.size());
}

std::optional<std::filesystem::path> recordedInstanceSocket(const std::filesystem::path& home)
{
    const auto text = readFileText(home / kFileName, kMaxSmallFileSize);
    // A file created but not yet written by recordSocket is empty and counts as none.
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::filesystem::path socket(*text);
    // A relative path is treated as nothing recorded.
    return socket.is_absolute() ? std::optional(std::move(socket)) : std::nullopt;
}

} // namespace platform
