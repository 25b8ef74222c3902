/*
 * Runs the built qm-lzfse tool as a child process on files in a temporary folder, then checks its
 * exit code, its stderr and what is left in the folder. The fixture's run starts the tool with
 * posix_spawn and sends stderr to a file in a second temporary folder, so folderContents sees only
 * the tool's own files. run can also lower the file-size limit for the child alone. The tests
 * cover a round trip, a damaged stream that must leave the existing output untouched, bad command
 * lines, and hostile inputs or limits that must end with exit code 1 and no leftovers.
 */
#include "CompressionTestSupport.h"
#include "platform/compression/Lzfse.h"
#include "support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

// Passed to posix_spawn, so the tool gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The exit status, or 128 plus the signal number when a signal ended the tool, together with its
// stderr text.
struct ToolResult {
    int exitCode;
    std::string errors;
};

class LzfseToolTest : public testing::Test {
protected:
    // Runs the built qm-lzfse with the arguments, its files limited to
    // fileSizeLimit bytes; stderr is kept.
    ToolResult run(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        const std::string tool = QM_LZFSE_TOOL;
        const std::string errorsPath = (m_errorsDir.path() / "stderr.txt").string();
        // argv is the tool path, then each argument, then a null pointer; the const_cast only fits
        // the char* array that posix_spawn takes, and the strings outlive the call.
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File descriptor 2 in the child is opened on stderr.txt and truncated on each run.
        posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The tool must ignore SIGXFSZ itself: it starts with the default.
        posix_spawnattr_t attributes;
        // POSIX_SPAWN_SETSIGDEF with SIGXFSZ in the set resets that signal to its default action
        // in the child. An ignore inherited from the test runner therefore cannot hide whether the
        // tool ignores it.
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        // The child inherits resource limits, so the soft file-size limit is lowered in this
        // process just around posix_spawn and restored right after; the hard limit is kept.
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        const rlimit limited{fileSizeLimit, previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, tool.c_str(), &actions, &attributes, argv.data(), environ);
        setrlimit(RLIMIT_FSIZE, &previous);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << tool;
            return {-1, {}};
        }
        int status = 0;
        // Waits for the tool to exit before reading its stderr file.
        waitpid(pid, &status, 0);
        const auto errors = qmtest::readBytes(errorsPath);
        // A tool killed by a signal, such as SIGXFSZ from the limit, reports 128 + the signal
        // number, so the tests' check for exit code 1 catches it.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                std::string(errors.begin(), errors.end())};
    }

    fs::path file(const char* name) const { return m_dir.path() / name; }

    std::vector<std::string> folderContents() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        // Sorted because directory_iterator order is unspecified and the tests compare with sorted
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // m_dir holds the tool's inputs and outputs; m_errorsDir keeps stderr.txt out of
    // folderContents.
    qmtest::TempDir m_dir;
    qmtest::TempDir m_errorsDir;
};

TEST_F(LzfseToolTest, EncodesAndDecodesFiles)
{
    const auto original = qmtest::generatedText(300000);
    qmtest::writeBytes(file("rules.sqlite"), original);
    // The output name already holds three bytes, so encoding must replace an existing file.
    qmtest::writeBytes(file("rules"), {'o', 'l', 'd'});

    const auto encoded =
        run({"-encode", "-i", file("rules.sqlite").string(), "-o", file("rules").string()});
    EXPECT_EQ(encoded.exitCode, 0) << encoded.errors;
    const auto stream = qmtest::readBytes(file("rules"));
    EXPECT_TRUE(platform::lzfseDecode(stream) == original);

    const auto decoded =
        run({"-decode", "-i", file("rules").string(), "-o", file("unpacked").string()});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.errors;
    EXPECT_TRUE(qmtest::readBytes(file("unpacked")) == original);
    // Exactly these three names, so no temporary or partial file is left behind.
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"rules", "rules.sqlite", "unpacked"}));
}

TEST_F(LzfseToolTest, DamagedStreamLeavesTheOutputAlone)
{
    auto stream = platform::lzfseEncode(qmtest::generatedText(10000));
    // Dropping the last byte cuts the end marker, so the decode fails.
    stream.resize(stream.size() - 1);
    qmtest::writeBytes(file("damaged"), stream);
    qmtest::writeBytes(file("out"), {'k', 'e', 'e', 'p'});

    const auto result =
        run({"-decode", "-i", file("damaged").string(), "-o", file("out").string()});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.errors.find("not a valid LZFSE stream"), std::string::npos) << result.errors;
    // The old contents of out must survive the failed decode.
    EXPECT_EQ(qmtest::readBytes(file("out")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"damaged", "out"}));
}

TEST_F(LzfseToolTest, FailuresExitWithAMessage)
{
    qmtest::writeBytes(file("input"), {'x'});
    // No arguments, no -o, both modes at once, an unknown mode, a missing input, an empty name
    // that resolves to the folder itself, and an output inside a folder that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-encode", "-i", file("input").string()},
        {"-encode", "-decode", "-i", file("input").string(), "-o", file("out").string()},
        {"-compress", "-i", file("input").string(), "-o", file("out").string()},
        {"-encode", "-i", file("missing").string(), "-o", file("out").string()},
        {"-encode", "-i", file("").string(), "-o", file("out").string()},
        {"-encode", "-i", file("input").string(), "-o", file("no-folder/out").string()},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto result = run(arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_FALSE(result.errors.empty());
    }
    // No failure may create an output or a leftover file.
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"input"}));
}

// Inputs that are not small regular files are refused at once, and a write
// cut short by a file-size limit ends with a message and leaves no temporary
// file beside the output.
TEST_F(LzfseToolTest, HostileInputsAndAFullDeviceLeaveNothingBehind)
{
    // Opening a FIFO for reading with no writer blocks, so the tool must refuse it with "cannot
    // read".
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    qmtest::writeBytes(file("sparse"), {'x'});
    // A one-byte file extended to 100 << 30 bytes takes little disk space but reports a huge size,
    // which must be refused as too large.
    fs::resize_file(file("sparse"), std::uintmax_t{100} << 30);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        rlim_t fileSizeLimit;
        const char* message;
    } cases[] = {
        {"a FIFO without a writer",
         {"-encode", "-i", file("fifo").string(), "-o", file("out").string()},
         RLIM_INFINITY,
         "cannot read"},
        {"a sparse 100 GB file",
         {"-encode", "-i", file("sparse").string(), "-o", file("out").string()},
         RLIM_INFINITY,
         "too large"},
        {"a file-size limit",
         {"-decode", "-i", file("packed").string(), "-o", file("out").string()},
         4096,
         "cannot write"},
    };
    // 200000 bytes of text to decode under a 4096-byte file-size limit, so the write must fail.
    qmtest::writeBytes(file("packed"), platform::lzfseEncode(qmtest::generatedText(200000)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run(c.arguments, c.fileSizeLimit);
        // Exactly 1, which also rules out death by SIGXFSZ, since run maps a signal to 128 plus
        // its number.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    }
    // Only the test's own files may remain: any out or temporary file fails this.
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"fifo", "packed", "sparse"}));
}

} // namespace
