#include "services/archive-reader/ImportFileReading.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

} // namespace

std::optional<Bytes> readImportFile(int descriptor, std::size_t maxBytes, ReadStart start)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const auto offset = start == ReadStart::fileStart ? ::lseek(descriptor, 0, SEEK_SET)
                                                      : ::lseek(descriptor, 0, SEEK_CUR);
    if (offset < 0) {
        return std::nullopt;
    }
    const auto left = static_cast<std::size_t>(std::max<off_t>(status.st_size - offset, 0));
    if (left > maxBytes) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(left);
    for (;;) {
        // One byte beyond the limit tells a file over it.
        const auto room = std::min(kReadChunk, maxBytes + 1 - bytes.size());
        const auto size = bytes.size();
        bytes.resize(size + room);
        const auto count = ::read(descriptor, bytes.data() + size, room);
        if (count < 0 && errno == EINTR) {
            bytes.resize(size);
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        bytes.resize(size + static_cast<std::size_t>(count));
        if (bytes.size() > maxBytes) {
            return std::nullopt;
        }
        if (count == 0) {
            return bytes;
        }
    }
}

} // namespace qm
