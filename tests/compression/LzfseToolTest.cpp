#include "CompressionTestSupport.h"
#include "platform/compression/Lzfse.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolResult {
    int exitCode;
    std::string errors;
};

class LzfseToolTest : public testing::Test {
protected:
    // Runs the built qm-lzfse with the arguments; stderr is kept.
    ToolResult run(const std::vector<std::string>& arguments)
    {
        const std::string tool = QM_LZFSE_TOOL;
        const std::string errorsPath = (m_errorsDir.path() / "stderr.txt").string();
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << tool;
            return {-1, {}};
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const auto errors = qmtest::readBytes(errorsPath);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(errors.begin(), errors.end())};
    }

    fs::path file(const char* name) const { return m_dir.path() / name; }

    std::vector<std::string> folderContents() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    qmtest::TempDir m_dir;
    qmtest::TempDir m_errorsDir;
};

TEST_F(LzfseToolTest, EncodesAndDecodesFiles)
{
    const auto original = qmtest::generatedText(300000);
    qmtest::writeBytes(file("rules.sqlite"), original);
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
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"rules", "rules.sqlite", "unpacked"}));
}

TEST_F(LzfseToolTest, DamagedStreamLeavesTheOutputAlone)
{
    auto stream = platform::lzfseEncode(qmtest::generatedText(10000));
    stream.resize(stream.size() - 1);
    qmtest::writeBytes(file("damaged"), stream);
    qmtest::writeBytes(file("out"), {'k', 'e', 'e', 'p'});

    const auto result =
        run({"-decode", "-i", file("damaged").string(), "-o", file("out").string()});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.errors.find("not a valid LZFSE stream"), std::string::npos) << result.errors;
    EXPECT_EQ(qmtest::readBytes(file("out")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"damaged", "out"}));
}

TEST_F(LzfseToolTest, FailuresExitWithAMessage)
{
    qmtest::writeBytes(file("input"), {'x'});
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
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"input"}));
}

} // namespace
