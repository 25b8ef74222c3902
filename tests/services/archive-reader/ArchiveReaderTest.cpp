/*
 * Drives the archive-reader service over a live connection. Classification answers (file type,
 * banner version) for an open file. processData replies (profile, rules, count of elements left
 * out) and then ends the service with status 0. The website request answers the lines read from
 * the handle's offset. The fixture sets the remote interface and widens the processData reply
 * classes before any call, and finishes the connection when the test ends. Files reach the service
 * as descriptors opened the way the application opens them, so the service reads through the
 * descriptor's own offset.
 */
#include "services/archive-reader/ArchiveReader.h"

#include "model/ExportFile.h"
#include "platform/Log.h"
#include "services/archive-reader/ArchiveReaderProtocol.h"
#include "storage/FileHandler.h"
#include "support/ExportFileSamples.h"
#include "support/TempDir.h"
#include "support/XpcCall.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace protocol = qm::archive_reader;
using platform::xpc::Connection;
using platform::xpc::ConnectionError;
using platform::xpc::FileHandle;
using platform::xpc::Value;
using qmtest::XpcOutcome;

// The profile identifier passed to every parse; each parsed rule comes back bound to it.
constexpr char kProfile[] = "0a1b2c3d4e";
// The log line that shows the service ended with status 0.
constexpr char kExitedNormally[] = "The service exited with status 0";

using qmtest::bytesOf;
using qmtest::writeFile;

// The file opened as the application opens it; nil when it cannot be.
Value handleOf(const fs::path& file)
{
    auto descriptor = qm::FileHandler::fileDescriptorForReadingURL(file);
    return descriptor ? Value(FileHandle(std::move(*descriptor))) : Value();
}

// processData's arguments in order: handle, profile identifier, a Boolean always true here, the
// file type as classification names it, and the banner version.
std::vector<Value> parseArguments(const Value& handle, std::int64_t fileType,
                                  bool bannerVersion = true)
{
    return {handle, Value(kProfile), Value(true), Value(fileType), Value(bannerVersion)};
}

class ArchiveReaderTest : public testing::Test {
protected:
    ArchiveReaderTest()
    {
        // Reply values 0 and 1 of processData, the profile and the rules, are given the classes
        // processDataReplyClasses names. Each call must report success.
        m_connection->setRemoteInterface(protocol::archiveReaderInterface());
        for (const std::size_t argument : {0, 1}) {
            EXPECT_TRUE(m_connection->setReplyClasses(protocol::kProcessData, argument,
                                                      protocol::processDataReplyClasses()));
        }
    }
    // This also runs after a test has already finished the connection itself.
    ~ArchiveReaderTest() override { qmtest::finishConnection(*m_connection); }

    XpcOutcome call(std::string_view selector, std::vector<Value> arguments)
    {
        return qmtest::sendAndWait(*m_connection, selector, std::move(arguments));
    }

    // The classification's (file type, banner version).
    std::pair<std::int64_t, bool> classify(const Value& handle)
    {
        const auto outcome = call(protocol::kImportData, {handle});
        EXPECT_TRUE(outcome.reply)
            << "error " << static_cast<int>(outcome.error.value_or(ConnectionError{}));
        // Without a reply, (0, false) makes the caller's comparison fail instead of reading a
        // reply that is not there.
        if (!outcome.reply) {
            return {0, false};
        }
        return {*outcome.reply->at(0).get<std::int64_t>(), *outcome.reply->at(1).get<bool>()};
    }

    // A parse whose service ends with status 0 after its reply.
    std::vector<Value> parse(std::vector<Value> arguments)
    {
        // The capture starts before the call, so the exit line the service logs after its reply
        // cannot be missed.
        platform::LogCapture log;
        const auto outcome = call(protocol::kProcessData, std::move(arguments));
        // Exactly one completion for the request: a reply followed by an interruption would count
        // 2.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(waitForLog(log, kExitedNormally));
        return outcome.reply.value_or(std::vector<Value>{});
    }

    // The website list's reply: its lines, or nil.
    Value websites(const Value& handle)
    {
        const auto outcome = call(protocol::kImportWebsites, {handle});
        EXPECT_TRUE(outcome.reply);
        // The placeholder string is neither nil nor a list, so every check by a caller fails.
        return outcome.reply ? outcome.reply->at(0) : Value("<no reply>");
    }

    static bool waitForLog(const platform::LogCapture& log, std::string_view message)
    {
        // Polls every 10 ms for up to 3000 attempts, about 30 s, then checks one last time.
        for (int attempt = 0; attempt < 3000 && !log.contains(message); ++attempt) {
            ::usleep(10000);
        }
        return log.contains(message);
    }

    qmtest::TempDir m_folder;
    std::unique_ptr<Connection> m_connection =
        std::make_unique<Connection>(std::string(protocol::kServiceName));
};

TEST_F(ArchiveReaderTest, ClassifiesThenParsesAProfileFileAndEnds)
{
    const auto rules = qmtest::sampleRules();
    const auto file = m_folder.path() / "Profile.quillmere";
    const auto bytes = qm::ExportFile::profileFile(qmtest::numberedProfile("Work"), rules);
    writeFile(file, bytes);
    const auto handle = handleOf(file);

    // A profile file is classified as type 1 with a banner version.
    EXPECT_EQ(classify(handle), std::make_pair(std::int64_t{1}, true));
    // The parse below uses this same handle after classification has moved its offset to the end.
    // The parse succeeds, so it does not depend on where the caller's offset stands.
    EXPECT_EQ(::lseek(handle.get<FileHandle>()->descriptor(), 0, SEEK_CUR),
              static_cast<off_t>(bytes.size()))
        << "the classification reads to the end";
    // The pid is taken while the service still runs, so reaped can check that the parse's exit was
    // collected.
    const auto pid = m_connection->processIdentifier();
    ASSERT_GT(pid, 0);

    const auto reply = parse(parseArguments(handle, 1));
    ASSERT_EQ(reply.size(), 3u);
    const auto profile = reply[0].unarchived<qm::BlockerProfile>();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name(), "Work");
    EXPECT_EQ(profile->smBannerHide(), 12);
    const auto read = reply[1].unarchivedArray<qm::CustomRule>();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), rules.size());
    for (std::size_t index = 0; index < rules.size(); ++index) {
        EXPECT_TRUE(read->at(index)->checkSameHash(*rules[index])) << index;
        // Every rule is bound to the profile identifier given in the arguments.
        EXPECT_EQ(read->at(index)->blockerProfileID(), kProfile);
    }
    EXPECT_TRUE(qmtest::reaped(pid));
}

// A rule list's parse replies its rules and counts the elements that are no
// rules; a list without any rule is answered as a parse that failed.
TEST_F(ArchiveReaderTest, RuleListParseRepliesItsRulesAndCountsTheElementsLeftOut)
{
    // url-filter is a number and type is an array, so this element is no rule and is counted as
    // left out.
    constexpr std::string_view kNoRule =
        R"({"trigger":{"url-filter":5},"action":{"type":["block"]}})";
    const struct {
        const char* name;
        std::string list;
        std::size_t rules;
        std::int64_t leftOut;
    } cases[] = {
        {"all read", qm::ExportFile::contentBlockerList(qmtest::sampleRules()), 3, 0},
        {"some read",
         R"([{"trigger":{"url-filter":"ads"},"action":{"type":"block"}},)" + std::string(kNoRule) +
             "," + std::string(kNoRule) + "]",
         1, 2},
        {"none read", "[" + std::string(kNoRule) + "]", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = m_folder.path() / "list.json";
        writeFile(file, bytesOf(c.list));
        const auto handle = handleOf(file);
        // A rule list is classified as type 3 without a banner version, whatever its contents.
        EXPECT_EQ(classify(handle), std::make_pair(std::int64_t{3}, false));

        const auto reply = parse(parseArguments(handle, 3, false));
        ASSERT_EQ(reply.size(), 3u);
        EXPECT_TRUE(reply[0].isNil());
        const auto read = reply[1].unarchivedArray<qm::CustomRule>();
        EXPECT_EQ(read ? read->size() : 0u, c.rules);
        // With no rule read, reply[1] is no rule array at all rather than an empty one.
        EXPECT_EQ(read.has_value(), c.rules > 0);
        EXPECT_EQ(reply[2], Value(c.leftOut));
    }
}

TEST_F(ArchiveReaderTest, AParseOfAnotherTypeEndsTheServiceWithoutReply)
{
    const auto file = m_folder.path() / "Rules.quillmere";
    writeFile(file, qm::ExportFile::customRulesFile(qmtest::sampleRules()));
    platform::LogCapture log;
    // The file classifies as type 2 but is parsed as type 4. The service exits with status 0
    // without replying, so the request ends interrupted.
    const auto outcome = call(protocol::kProcessData, parseArguments(handleOf(file), 4));
    EXPECT_EQ(outcome.error, ConnectionError::interrupted);
    EXPECT_TRUE(waitForLog(log, kExitedNormally));
    // Finishing the connection first means no late completion can still arrive when calls is read.
    qmtest::finishConnection(*m_connection);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ArchiveReaderTest, AKilledServiceFailsTheRequestOnce)
{
    const auto file = m_folder.path() / "Rules.quillmere";
    writeFile(file, qm::ExportFile::customRulesFile(qmtest::sampleRules()));
    EXPECT_EQ(classify(handleOf(file)).first, 2);
    const auto pid = m_connection->processIdentifier();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0); // the next request waits unread
    // The request is sent without waiting, so the kill lands while it is still pending.
    qmtest::XpcCall waiting(*m_connection);
    waiting.send(protocol::kImportData, {handleOf(file)});
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(waiting.wait().error, ConnectionError::interrupted);
    EXPECT_TRUE(qmtest::reaped(pid));
    qmtest::finishConnection(*m_connection);
    // Even after the connection is finished, the interruption has reached the request only once.
    EXPECT_EQ(waiting.now().calls, 1);
}

// What is not a regular file of a size the service takes is answered at
// once: -1, (nil, nil), nil.
TEST_F(ArchiveReaderTest, WhatIsNoFileToReadIsAnsweredAtOnce)
{
    const auto fifo = m_folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = m_folder.path() / "folder";
    fs::create_directory(folder);
    const auto oversized = m_folder.path() / "oversized";
    writeFile(oversized, qm::ExportFile::customRulesFile({}));
    // Each of these files is one byte past the service's limit for it.
    fs::resize_file(oversized, qm::ArchiveReader::kMaxImportFileSize + 1);
    const auto longList = m_folder.path() / "websites";
    writeFile(longList, bytesOf("example.com\n"));
    fs::resize_file(longList, qm::ArchiveReader::kMaxWebsiteListSize + 1);

    const std::vector<std::pair<std::string, fs::path>> files = {
        {"FIFO", fifo}, {"device", "/dev/zero"}, {"folder", folder}, {"oversized", oversized}};
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        const auto handle = handleOf(path);
        ASSERT_FALSE(handle.isNil());
        EXPECT_EQ(classify(handle), std::make_pair(std::int64_t{-1}, false));
        // Even type 2 is answered (nil, nil, 0) at once, without the service ending on an unread
        // file.
        EXPECT_EQ(parse(parseArguments(handle, 2)),
                  (std::vector<Value>{Value(), Value(), Value(0)}));
        EXPECT_TRUE(websites(handle).isNil());
    }
    // A nil handle gets the same three answers.
    EXPECT_EQ(classify(Value()), std::make_pair(std::int64_t{-1}, false));
    EXPECT_EQ(parse(parseArguments(Value(), 1)), (std::vector<Value>{Value(), Value(), Value(0)}));
    EXPECT_TRUE(websites(Value()).isNil());
    // One byte over the website-list limit is answered nil.
    EXPECT_TRUE(websites(handleOf(longList)).isNil());
}

// Files of exactly the most the service reads are read whole.
TEST_F(ArchiveReaderTest, FilesOfTheLargestSizeAreRead)
{
    // A rule list followed by blanks.
    auto text = qm::ExportFile::contentBlockerList(qmtest::sampleRules());
    // Padded with blanks to exactly the limit; the blanks after the JSON array leave it a valid
    // list.
    text.resize(qm::ArchiveReader::kMaxImportFileSize, ' ');
    const auto list = m_folder.path() / "list.json";
    writeFile(list, bytesOf(text));
    ASSERT_EQ(fs::file_size(list), qm::ArchiveReader::kMaxImportFileSize);
    const auto websiteList = m_folder.path() / "websites.txt";
    // One line: a website and blanks.
    const std::string line =
        "a.example" + std::string(qm::ArchiveReader::kMaxWebsiteListSize - 9, ' ');
    writeFile(websiteList, bytesOf(line));
    ASSERT_EQ(fs::file_size(websiteList), qm::ArchiveReader::kMaxWebsiteListSize);

    EXPECT_EQ(classify(handleOf(list)), std::make_pair(std::int64_t{3}, false));
    const auto reply = parse(parseArguments(handleOf(list), 3, false));
    ASSERT_EQ(reply.size(), 3u);
    const auto read = reply[1].unarchivedArray<qm::CustomRule>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 3u);
    // The single line comes back whole, blanks included.
    EXPECT_EQ(websites(handleOf(websiteList)), Value(Value::Array{Value(line)}));
}

TEST_F(ArchiveReaderTest, ParsesInARowEachReplyAndNoneErrs)
{
    const auto file = m_folder.path() / "Rules.quillmere";
    writeFile(file, qm::ExportFile::customRulesFile(qmtest::sampleRules()));
    // Each parse ends the service, so every round needs the connection to start it again. No round
    // may get an error.
    for (int round = 0; round < 5; ++round) {
        const auto reply = parse(parseArguments(handleOf(file), 2));
        ASSERT_EQ(reply.size(), 3u) << round;
        EXPECT_EQ(reply[1].unarchivedArray<qm::CustomRule>()->size(), 3u);
    }
}

TEST_F(ArchiveReaderTest, WebsiteListFromTheFilesOffset)
{
    const auto file = m_folder.path() / "websites.txt";
    writeFile(file, bytesOf("a.example\nb.example\r\nc.example\n"));
    const auto handle = handleOf(file);
    // Offset 10 is just past "a.example\n", so the read starts at "b.example".
    ASSERT_EQ(::lseek(handle.get<FileHandle>()->descriptor(), 10, SEEK_SET), 10);
    // Lines split only at '\n', so "b.example\r" keeps its '\r', and the empty text after the last
    // newline is a line too. The reply lists them last first.
    EXPECT_EQ(websites(handle),
              Value(Value::Array{Value(""), Value("c.example"), Value("b.example\r")}));

    const auto empty = m_folder.path() / "empty.txt";
    writeFile(empty, {});
    // An empty file is answered nil, not an empty list.
    EXPECT_TRUE(websites(handleOf(empty)).isNil());
}

TEST_F(ArchiveReaderTest, NoDescriptorIsLeft)
{
    const auto file = m_folder.path() / "Rules.quillmere";
    writeFile(file, qm::ExportFile::customRulesFile(qmtest::sampleRules()));
    classify(handleOf(file)); // the first use of the pool and the log
    qmtest::finishConnection(*m_connection);
    // Counted after the first connection is finished, so descriptors opened once for the pool and
    // the log are part of the baseline.
    const auto before = qmtest::openDescriptorCount();
    for (int round = 0; round < 3; ++round) {
        m_connection = std::make_unique<Connection>(std::string(protocol::kServiceName));
        m_connection->setRemoteInterface(protocol::archiveReaderInterface());
        const auto handle = handleOf(file);
        classify(handle);
        parse(parseArguments(handle, 2));
        classify(handle);
        qmtest::finishConnection(*m_connection);
    }
    // Each round's handles, connection and service process must leave no descriptor behind.
    EXPECT_EQ(qmtest::openDescriptorCount(), before);
}

} // namespace
