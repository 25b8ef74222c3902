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
    // Room for what the file holds and one byte more, which tells a file
    // that grew meanwhile; more room only as more comes, up to the limit.
    Bytes bytes(left + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            bytes.resize(std::min(bytes.size() + kReadChunk, maxBytes + 1));
        }
        const auto count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(count);
        if (filled > maxBytes) {
            return std::nullopt;
        }
        if (count == 0) {
            bytes.resize(filled);
            return bytes;
        }
    }
}

} // namespace qm
