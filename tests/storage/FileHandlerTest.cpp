#include "storage/FileHandler.h"

#include "StorageTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::FileHandler;
using qm::Location;
using qmtest::bytesOf;
using qmtest::readFile;
using qmtest::writeFile;

fs::path container(platform::StandardDirectory directory)
{
    return platform::Bundle::containerDirectory(directory);
}

fs::path applicationFolder()
{
    return container(platform::StandardDirectory::applicationSupport) / "Quillmere";
}

class FileHandlerTest : public testing::Test {
protected:
    qmtest::ScopedHome m_home;
    platform::LogCapture m_log;

    void TearDown() override { EXPECT_TRUE(m_log.entries().empty()); }
};

TEST_F(FileHandlerTest, BaseFoldersByLocation)
{
    struct Case {
        Location location;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {Location::documents, container(platform::StandardDirectory::documents)},
        {Location::caches, container(platform::StandardDirectory::caches)},
        {Location::applicationSupport, applicationFolder()},
        {static_cast<Location>(-1), std::nullopt},
        {static_cast<Location>(3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.location));
        const FileHandler handler(c.location);
        EXPECT_EQ(handler.path(), c.expected);
    }
    // Only the application's own folder is made.
    EXPECT_TRUE(fs::is_directory(applicationFolder()));
    EXPECT_FALSE(fs::exists(container(platform::StandardDirectory::documents)));
    EXPECT_FALSE(fs::exists(container(platform::StandardDirectory::caches)));
}

TEST_F(FileHandlerTest, NamedFolderIsMadeWhenMissingAndKeptWhenThere)
{
    const FileHandler made(".Data", Location::applicationSupport);
    EXPECT_EQ(made.path(), applicationFolder() / ".Data");
    EXPECT_TRUE(fs::is_directory(applicationFolder() / ".Data"));
    writeFile(applicationFolder() / ".Data" / "state", "kept");

    const FileHandler again(".Data", Location::applicationSupport);
    EXPECT_TRUE(again.fileExists("state"));
    EXPECT_EQ(readFile(applicationFolder() / ".Data" / "state"), "kept");

    const FileHandler documents("Exports", Location::documents);
    EXPECT_TRUE(fs::is_directory(container(platform::StandardDirectory::documents) / "Exports"));
}

TEST_F(FileHandlerTest, NamedFolderOfAnotherLocationIsTheEmptyPath)
{
    FileHandler handler(".Data", static_cast<Location>(7));
    EXPECT_EQ(handler.path(), fs::path());
    handler.createFile("file");
    EXPECT_FALSE(handler.fileExists("file"));
    EXPECT_EQ(handler.getFilePath("file"), "");
    EXPECT_FALSE(fs::exists("file"));
}

TEST_F(FileHandlerTest, FilesInTheFolder)
{
    FileHandler handler(Location::applicationSupport);
    const auto file = applicationFolder() / "Profile.quillmere";

    EXPECT_EQ(handler.getFilePath("Profile.quillmere"), file.string());
    EXPECT_FALSE(handler.fileExists("Profile.quillmere"));
    handler.removeFile("Profile.quillmere");

    handler.createFile("Profile.quillmere");
    EXPECT_TRUE(handler.fileExists("Profile.quillmere"));
    EXPECT_EQ(readFile(file), "");
    writeFile(file, "export");
    handler.createFile("Profile.quillmere");
    EXPECT_EQ(readFile(file), "");

    handler.removeFile("Profile.quillmere");
    EXPECT_FALSE(handler.fileExists("Profile.quillmere"));
    for (const char* name : {"", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(handler.getFilePath(name), "");
        EXPECT_FALSE(handler.fileExists(name));
    }
}

TEST_F(FileHandlerTest, WriteToURLReplacesWhetherOrNotAFileExists)
{
    const qmtest::TempDir folder;
    const auto file = folder.path() / "Rules.quillmere";
    for (const bool extensionHidden : {false, true}) {
        SCOPED_TRACE(extensionHidden);
        const std::string contents = extensionHidden ? "hidden" : "shown";
        EXPECT_TRUE(FileHandler::writeToURL(file, bytesOf(contents), extensionHidden));
        EXPECT_EQ(readFile(file), contents);
    }
    EXPECT_EQ(qmtest::folderNames(folder.path()), std::vector<std::string>{"Rules.quillmere"});
}

TEST_F(FileHandlerTest, FailedWriteKeepsTheOldFileAndSaysSo)
{
    const qmtest::TempDir folder;
    const auto file = folder.path() / "Rules.quillmere";
    writeFile(file, "old");
    {
        const qmtest::ScopedFileSizeLimit fullDevice(4);
        EXPECT_FALSE(FileHandler::writeToURL(file, bytesOf("longer than the device"), false));
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(qmtest::folderNames(folder.path()), std::vector<std::string>{"Rules.quillmere"});
    EXPECT_FALSE(FileHandler::writeToURL(folder.path() / "missing" / "file", bytesOf("x"), false));
}

TEST_F(FileHandlerTest, WriteToURLNeverRemovesAFolderInTheWay)
{
    const qmtest::TempDir folder;
    const auto target = folder.path() / "Rules.quillmere";
    fs::create_directory(target);
    writeFile(target / "kept", "kept");

    EXPECT_FALSE(FileHandler::writeToURL(target, bytesOf("new"), false));
    EXPECT_EQ(readFile(target / "kept"), "kept");
    EXPECT_EQ(qmtest::folderNames(folder.path()), std::vector<std::string>{"Rules.quillmere"});
}

TEST_F(FileHandlerTest, DescriptorForReading)
{
    const qmtest::TempDir folder;
    writeFile(folder.path() / "list.txt", "example.com\n");
    const auto descriptor = FileHandler::fileDescriptorForReadingURL(folder.path() / "list.txt");
    ASSERT_TRUE(descriptor);
    char text[32] = {};
    EXPECT_EQ(::read(descriptor->get(), text, sizeof text), 12);
    EXPECT_EQ(std::string(text), "example.com\n");
    EXPECT_NE(::fcntl(descriptor->get(), F_GETFD) & FD_CLOEXEC, 0);

    // A FIFO without a writer opens at once instead of waiting for one.
    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(FileHandler::fileDescriptorForReadingURL(fifo));
    EXPECT_FALSE(FileHandler::fileDescriptorForReadingURL(folder.path() / "missing"));
}

TEST_F(FileHandlerTest, FileHandleForReading)
{
    const qmtest::TempDir folder;
    writeFile(folder.path() / "list.txt", "example.com\n");

    auto stream = FileHandler::fileHandleForReadingURL(folder.path() / "list.txt");
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), "example.com\n");
    EXPECT_FALSE(FileHandler::fileHandleForReadingURL(folder.path() / "missing").has_value());
}

} // namespace
