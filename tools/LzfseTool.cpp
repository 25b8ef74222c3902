// qm-lzfse: compresses or decompresses a file as a plain LZFSE stream.
//   qm-lzfse -encode -i IN -o OUT
//   qm-lzfse -decode -i IN -o OUT
// The output appears only when complete (temporary file and rename). The
// input is a regular file of at most kMaxInputSize bytes; an encoded stream
// is written as it is made, so memory holds the input and little more.

#include "platform/compression/Lzfse.h"
#include "platform/io/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <span>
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
    std::fprintf(stderr, "qm-lzfse: %s\n", message.c_str());
}

// A file's bytes, in a buffer that is not cleared first.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;

    std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

// Reads the whole file into one buffer of its size and a byte more, so that
// the end shows without growing it; only a file that grows while it is read
// makes the buffer grow.
std::optional<FileBytes> readFile(const std::string& path)
{
    // Without blocking: a FIFO is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail("cannot open " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    FileBytes file;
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
        std::size_t capacity = static_cast<std::size_t>(status.st_size) + 1;
        file.data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        for (;;) {
            if (file.size == capacity) {
                if (file.size > kMaxInputSize) {
                    ok = false;
                    error = EFBIG;
                    break;
                }
                capacity += std::max<std::size_t>(capacity / 2, 65536); // the file grew
                auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
                std::memcpy(larger.get(), file.data.get(), file.size);
                file.data = std::move(larger);
            }
            const ssize_t count = ::read(fd, file.data.get() + file.size, capacity - file.size);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                ok = count == 0;
                error = errno;
                break;
            }
            file.size += static_cast<std::size_t>(count);
        }
    }
    ::close(fd);
    if (!ok) {
        fail("cannot read " + path + ": " + std::strerror(error));
        return std::nullopt;
    }
    return file;
}

// The output, written under a temporary name beside `path` and renamed over
// it once complete; on failure nothing is left behind. Not synced to the
// disk: the output is a build product, made again after a crash.
class OutputFile {
public:
    explicit OutputFile(std::string path)
        : m_path(std::move(path))
        , m_temporary(m_path + ".XXXXXX")
        , m_fd(::mkstemp(m_temporary.data()))
    {
        if (m_fd < 0) {
            fail("cannot create a temporary file for " + m_path + ": " + std::strerror(errno));
        }
    }

    // Removes an output that was never committed.
    ~OutputFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_temporary.c_str());
        }
    }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Appends bytes; false once a write failed (the rest is then refused).
    bool write(std::span<const std::uint8_t> bytes)
    {
        if (m_error == 0 && !platform::writeAll(m_fd, bytes)) {
            m_error = errno;
        }
        return m_error == 0;
    }

    // Puts the output in place; false (reported) when it could not be.
    bool commit()
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (m_error == 0 && ::fchmod(m_fd, 0666 & ~mask) != 0) {
            m_error = errno;
        }
        if (::close(m_fd) != 0 && m_error == 0) {
            m_error = errno;
        }
        m_fd = -1;
        if (m_error == 0 && ::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            m_error = errno;
        }
        if (m_error != 0) {
            fail("cannot write " + m_path + ": " + std::strerror(m_error));
            ::unlink(m_temporary.c_str());
            return false;
        }
        return true;
    }

private:
    std::string m_path;
    std::string m_temporary;
    int m_fd;
    int m_error = 0;
};

int run(int argc, char** argv)
{
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fputs("usage: qm-lzfse -encode|-decode -i INPUT -o OUTPUT\n", stderr);
        return kUsageError;
    }
    const auto input = readFile(options->input);
    if (!input) {
        return kFailure;
    }
    std::optional<std::vector<std::uint8_t>> decoded;
    if (!options->encode) {
        decoded = platform::lzfseDecode(input->bytes());
        if (!decoded) {
            fail(options->input + " is not a valid LZFSE stream");
            return kFailure;
        }
    }
    OutputFile output(options->output);
    if (!output.isOpen()) {
        return kFailure;
    }
    // The stream goes out block by block as it is made, never held whole.
    const auto write = [&output](std::span<const std::uint8_t> bytes) {
        return output.write(bytes);
    };
    // A refused write stays in `output`, which reports it when committing.
    if (options->encode) {
        platform::lzfseEncode(input->bytes(), write);
    } else {
        write(*decoded);
    }
    return output.commit() ? 0 : kFailure;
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
