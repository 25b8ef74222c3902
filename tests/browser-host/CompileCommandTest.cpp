/*
 * Tests the host's compile command: a list WebKit accepts prints "OK" and its rule count with exit
 * 0, and any rejection prints "ERROR" and WebKit's message with exit 1. Inputs that cannot be read
 * (missing, a directory, a FIFO, too large) give a "Cannot read" line naming the path and the
 * reason. Wrong argument shapes exit 64 with nothing on standard output.
 */
#include "BrowserHostFixture.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

class CompileCommandTest : public qmtest::BrowserHostFixture {};

TEST_F(CompileCommandTest, WebKitJudgesTheList)
{
    // TMPDIR is pointed into the scratch folder so the test can check that compiling leaves
    // nothing in the system temporary folder.
    const auto systemTemporary = m_scratch.path() / "tmp";
    std::filesystem::create_directory(systemTemporary);
    setEnvironment("TMPDIR", systemTemporary.string());

    struct Case {
        std::string list;
        std::string answer;
        int status;
    };
    // The first list has three rules, hence "OK 3"; the next five are each rejected for a
    // different reason.
    const Case cases[] = {
        {R"([{"trigger":{"url-filter":"ads"},"action":{"type":"block"}},
             {"trigger":{"url-filter":".*","if-top-url":["^https?://a\\.example/"]},
              "action":{"type":"css-display-none","selector":".ad"}},
             {"trigger":{"url-filter":"x"},"action":{"type":"ignore-previous-rules"}}])",
         "OK 3\n", 0},
        {R"([{"trigger":{"url-filter":"(ads"},"action":{"type":"block"}}])",
         "ERROR Invalid or unsupported regular expression.\n", 1},
        {"[]", "ERROR Empty extension.\n", 1},
        {R"([{"trigger":{"url-filter":"a"},"action":{"type":"explode"}}])",
         "ERROR Invalid action type.\n", 1},
        {R"({"trigger":{}})", "ERROR Invalid input, the top level structure is not an array.\n", 1},
        {"[{", "ERROR Failed to parse the JSON String.\n", 1},
    };
    for (const auto& c : cases) {
        // The same file name is rewritten for each case.
        const auto run = runHost({"compile", writeFile("list.json", c.list).string()});
        EXPECT_EQ(run.output, c.answer) << c.list;
        EXPECT_EQ(run.code, c.status) << c.list;
    }
    // The checks leave nothing behind, rejected lists included.
    EXPECT_TRUE(std::filesystem::is_empty(platform::browserDirectory() / "ContentRuleLists"));
    EXPECT_TRUE(std::filesystem::is_empty(platform::browserDirectory() / "tmp"));
    EXPECT_TRUE(std::filesystem::is_empty(systemTemporary));
}

TEST_F(CompileCommandTest, UnreadableFilesAreReported)
{
    const auto missing = m_scratch.path() / "missing.json";
    auto run = runHost({"compile", missing.string()});
    EXPECT_EQ(run.output,
              "ERROR Cannot read " + missing.string() + ": No such file or directory\n");
    EXPECT_EQ(run.code, 1);

    // A directory exists but is refused as not a regular file.
    run = runHost({"compile", m_scratch.path().string()});
    EXPECT_EQ(run.output,
              "ERROR Cannot read " + m_scratch.path().string() + ": Not a regular file\n");
    EXPECT_EQ(run.code, 1);

    // A FIFO nobody writes to is refused at once instead of hanging the read.
    const auto fifo = m_scratch.path() / "fifo.json";
    // Only the test may write to the FIFO, and it never does, so a read that waited for data would
    // block forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    run = runHost({"compile", fifo.string()});
    EXPECT_EQ(run.output, "ERROR Cannot read " + fifo.string() + ": Not a regular file\n");
    EXPECT_EQ(run.code, 1);
}

// A sparse 100 GB list is refused by its size: an answer line, no abort.
TEST_F(CompileCommandTest, AHugeListIsRefusedWithAnAnswer)
{
    const auto huge = writeFile("huge.json", "[");
    // 100 << 30 is 107,374,182,400 bytes; extending the file this way leaves it sparse, so it
    // takes almost no disk space.
    std::filesystem::resize_file(huge, std::uintmax_t{100} << 30);
    const auto run = runHost({"compile", huge.string()});
    // The reason names the limit in bytes, taken from kMaxRuleListFileSize.
    EXPECT_EQ(run.output, "ERROR Cannot read " + huge.string() + ": Larger than " +
                              std::to_string(platform::kMaxRuleListFileSize) + " bytes\n");
    EXPECT_EQ(run.code, 1);
}

TEST_F(CompileCommandTest, UnknownCommandsGetTheUsage)
{
    // No arguments, a missing path, an unknown command, and an extra argument all exit with 64.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"compile"}, {"frobnicate", "x"}, {"compile", "a", "b"}}) {
        const auto run = runHost(arguments);
        EXPECT_EQ(run.code, 64);
        EXPECT_EQ(run.output, "");
    }
}

} // namespace
