// qm-lzfse: compresses or decompresses a file as a plain LZFSE stream.
//   qm-lzfse -encode -i IN -o OUT
//   qm-lzfse -decode -i IN -o OUT
// The output appears only when complete (temporary file and rename). The
// input is a regular file of at most kMaxInputSize bytes.

#include "platform/compression/Lzfse.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;
// Far more than the rules database it packs; a larger input is refused.
constexpr std::uint64_t kMaxInputSize = std::uint64_t{2} << 30;

struct Options {
    bool encode = false;
    std::string input;
    std::string output;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    bool modeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-encode" || argument == "-decode") {
            if (modeGiven) {
                return std::nullopt;
            }
            modeGiven = true;
            options.encode = argument == "-encode";
        } else if ((argument == "-i" || argument == "-o") && i + 1 < argc) {
            (argument == "-i" ? options.input : options.output) = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    if (!modeGiven || options.input.empty() || options.output.empty()) {
        return std::nullopt;
    }
    return options;
}

void fail(const std::string& message)
{
    std::cerr << "qm-lzfse: " << message << '\n';
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path)
{
    // Without blocking: a FIFO is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail("cannot open " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    int error = ok ? 0 : errno;
    if (ok && !S_ISREG(status.st_mode)) {
        ok = false;
        error = EINVAL;
    }
    if (ok && static_cast<std::uint64_t>(status.st_size) > kMaxInputSize) {
        ok = false;
        error = EFBIG;
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (filled > kMaxInputSize) {
                    ok = false;
                    error = EFBIG;
                    break;
                }
                bytes.resize(bytes.size() + 65536); // the file may have grown
            }
            const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                ok = count == 0;
                error = errno;
                break;
            }
            filled += static_cast<std::size_t>(count);
        }
        bytes.resize(filled);
    }
    ::close(fd);
    if (!ok) {
        fail("cannot read " + path + ": " + std::strerror(error));
        return std::nullopt;
    }
    return bytes;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Writes next to `path` under a temporary name, then renames over it; on
// failure nothing is left behind.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        fail("cannot create a temporary file for " + path + ": " + std::strerror(errno));
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        fail("cannot write " + path + ": " + std::strerror(error));
        ::unlink(temporary.c_str());
    }
    return ok;
}

int run(int argc, char** argv)
{
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: qm-lzfse -encode|-decode -i INPUT -o OUTPUT\n";
        return kUsageError;
    }
    const auto input = readFile(options->input);
    if (!input) {
        return kFailure;
    }
    std::vector<std::uint8_t> output;
    if (options->encode) {
        output = platform::lzfseEncode(*input);
    } else {
        auto decoded = platform::lzfseDecode(*input);
        if (!decoded) {
            fail(options->input + " is not a valid LZFSE stream");
            return kFailure;
        }
        output = std::move(*decoded);
    }
    return writeFileAtomically(options->output, output) ? 0 : kFailure;
}
} // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write fails with EFBIG and the temporary file
    // is removed, instead of the process dying with it in place.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        fail("not enough memory");
        return kFailure;
    }
}
