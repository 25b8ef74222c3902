#include "platform/FileContents.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

template <typename Buffer> std::optional<Buffer> readWholeFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    const auto size = stream.tellg();
    if (!stream || size < 0) {
        return std::nullopt;
    }
    Buffer contents(static_cast<std::size_t>(size), 0);
    stream.seekg(0);
    if (!stream.read(reinterpret_cast<char*>(contents.data()), size)) {
        return std::nullopt;
    }
    return contents;
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const auto written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::optional<std::vector<std::uint8_t>> readFileContents(const std::filesystem::path& file)
{
    return readWholeFile<std::vector<std::uint8_t>>(file);
}

std::optional<std::string> readFileText(const std::filesystem::path& file)
{
    return readWholeFile<std::string>(file);
}

std::optional<std::filesystem::path> writeTemporaryFileBeside(const std::filesystem::path& target,
                                                              std::span<const std::uint8_t> bytes)
{
    std::string name = target.string() + ".XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    const bool written = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed) {
        ::unlink(name.c_str());
        return std::nullopt;
    }
    return std::filesystem::path(name);
}

bool replaceFileContents(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    const auto temporary = writeTemporaryFileBeside(file, bytes);
    if (!temporary) {
        return false;
    }
    if (::rename(temporary->c_str(), file.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary->c_str());
    return false;
}

} // namespace platform
