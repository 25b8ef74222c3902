#include "storage/FileHandler.h"

#include "StorageTestSupport.h"
#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/compression/Lzfse.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <variant>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::FileHandler;
using qm::kCompressionLZFSE;
using qm::Location;
using qmtest::bytesOf;
using qmtest::folderNames;
using qmtest::Note;
using qmtest::Other;
using qmtest::readFile;
using qmtest::textOf;
using qmtest::writeFile;
using Names = std::vector<std::string>;

fs::path container(platform::StandardDirectory directory)
{
    return platform::Bundle::containerDirectory(directory);
}

fs::path applicationFolder()
{
    return container(platform::StandardDirectory::applicationSupport) / "Quillmere";
}

// A handler whose error hook records what reaches it.
class RecordingHandler : public FileHandler {
public:
    using FileHandler::FileHandler;

    std::size_t errorCount() const { return m_errors.size(); }

protected:
    void logError(const std::error_code& error) const override { m_errors.push_back(error); }

private:
    mutable std::vector<std::error_code> m_errors;
};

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
    EXPECT_FALSE(handler.createFile("file"));
    EXPECT_FALSE(handler.fileExists("file"));
    EXPECT_EQ(handler.getFilePath("file"), "");
    EXPECT_FALSE(fs::exists("file"));
}

// Named folders by location or group: made when missing; the empty path,
// told to the error hook, where no folder may be.
TEST_F(FileHandlerTest, DirectoryPathsOfNamedFolders)
{
    const auto group = [](const fs::path& home) {
        return home / "groups" / std::string(platform::Bundle::kGroupIdentifier);
    };
    struct Case {
        const char* name;
        // Plants something in the home before the call.
        std::function<void(const fs::path& home)> plant;
        std::function<fs::path(const FileHandler&)> call;
        std::function<fs::path(const fs::path& home)> expected;
        bool made;
        std::size_t errors;
    };
    const auto nothing = [](const fs::path&) {};
    const auto none = [](const fs::path&) { return fs::path(); };
    const std::vector<Case> cases = {
        {"own folder", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPath(".Data", Location::applicationSupport);
         },
         [](const fs::path&) { return applicationFolder() / ".Data"; }, true, 0},
        {"documents", nothing,
         [](const FileHandler& h) { return h.getDirectoryPath("Exports", Location::documents); },
         [](const fs::path&) {
             return container(platform::StandardDirectory::documents) / "Exports";
         },
         true, 0},
        {"caches", nothing,
         [](const FileHandler& h) { return h.getDirectoryPath("Shared", Location::caches); },
         [](const fs::path&) { return container(platform::StandardDirectory::caches) / "Shared"; },
         true, 0},
        {"group", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPathGroup(".Shared", platform::Bundle::kGroupIdentifier);
         },
         [group](const fs::path& home) { return group(home) / ".Shared"; }, true, 0},
        {"another code", nothing,
         [](const FileHandler& h) { return h.getDirectoryPath(".Data", static_cast<Location>(7)); },
         none, false, 1},
        {"a group without a container", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPathGroup(".Shared", "group.com.example.unknown");
         },
         none, false, 1},
        {"a name leaving the base", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPath("..", Location::applicationSupport);
         },
         none, false, 1},
        {"a name of two components", nothing,
         [](const FileHandler& h) { return h.getDirectoryPath("a/b", Location::documents); }, none,
         false, 1},
        {"an empty name", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPathGroup("", platform::Bundle::kGroupIdentifier);
         },
         none, false, 1},
        {"a file in the way keeps its path",
         [](const fs::path&) { writeFile(applicationFolder() / ".Data", "file"); },
         [](const FileHandler& h) {
             return h.getDirectoryPath(".Data", Location::applicationSupport);
         },
         [](const fs::path&) { return applicationFolder() / ".Data"; }, false, 1},
        {"a group linked elsewhere",
         [](const fs::path& home) {
             fs::create_directories(home / "groups");
             fs::create_directory_symlink(home / "elsewhere",
                                          home / "groups" /
                                              std::string(platform::Bundle::kGroupIdentifier));
         },
         [](const FileHandler& h) {
             return h.getDirectoryPathGroup(".Shared", platform::Bundle::kGroupIdentifier);
         },
         none, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qmtest::ScopedHome home;
        fs::create_directory(home.path() / "elsewhere");
        c.plant(home.path());
        const RecordingHandler handler(static_cast<Location>(7));

        const fs::path folder = c.call(handler);

        EXPECT_EQ(folder, c.expected(home.path()));
        EXPECT_EQ(fs::is_directory(folder), c.made);
        EXPECT_EQ(handler.errorCount(), c.errors);
        EXPECT_TRUE(fs::is_empty(home.path() / "elsewhere"));
    }
}

TEST_F(FileHandlerTest, BaseFolderOperationsMakeOnlyTheOwnFolder)
{
    struct Case {
        const char* name;
        fs::path (*directory)();
        fs::path expected;
        bool made;
    };
    const std::vector<Case> cases = {
        {"documents", &FileHandler::applicationDocumentsDirectory,
         container(platform::StandardDirectory::documents), false},
        {"caches", &FileHandler::applicationCachesDirectory,
         container(platform::StandardDirectory::caches), false},
        {"own folder", &FileHandler::applicationApplicationSupportDirectory, applicationFolder(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.directory(), c.expected);
        EXPECT_EQ(fs::is_directory(c.expected), c.made);
    }
    struct stat own {};
    ASSERT_EQ(::stat(applicationFolder().c_str(), &own), 0);
    EXPECT_EQ(own.st_mode & 0777, 0700u);

    // Containers that another user may have put in place hold no own folder.
    const qmtest::ScopedHome home;
    const qmtest::TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), home.path() / "containers");
    EXPECT_EQ(FileHandler::applicationApplicationSupportDirectory(), fs::path());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(FileHandlerTest, FilesInTheFolder)
{
    FileHandler handler(Location::applicationSupport);
    const auto file = applicationFolder() / "Profile.quillmere";

    EXPECT_EQ(handler.getFilePath("Profile.quillmere"), file.string());
    EXPECT_FALSE(handler.fileExists("Profile.quillmere"));
    EXPECT_TRUE(handler.removeFile("Profile.quillmere"));

    EXPECT_TRUE(handler.createFile("Profile.quillmere"));
    EXPECT_TRUE(handler.fileExists("Profile.quillmere"));
    EXPECT_EQ(readFile(file), "");
    writeFile(file, "export");
    EXPECT_TRUE(handler.createFile("Profile.quillmere"));
    EXPECT_EQ(readFile(file), "");

    EXPECT_TRUE(handler.removeFile("Profile.quillmere"));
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
    // A FIFO without a writer is refused at once instead of blocking the caller.
    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileHandler::fileHandleForReadingURL(fifo).has_value());
}

TEST_F(FileHandlerTest, GroupFolderIsMadeInTheGroupContainer)
{
    const auto group = m_home.path() / "groups" / std::string(platform::Bundle::kGroupIdentifier);
    const FileHandler handler(".Shared", platform::Bundle::kGroupIdentifier);
    EXPECT_EQ(handler.path(), group / ".Shared");
    EXPECT_TRUE(fs::is_directory(group / ".Shared"));

    RecordingHandler unknown(".Shared", "group.com.example.unknown");
    EXPECT_EQ(unknown.path(), fs::path());
    EXPECT_FALSE(unknown.writeToFile("file", bytesOf("x")));
    EXPECT_FALSE(unknown.createDirectory("folder"));
    EXPECT_EQ(unknown.fileSize("file"), 0u);
    EXPECT_EQ(unknown.errorCount(), 3u);
}

TEST_F(FileHandlerTest, FileSizeOfANameOrOfTheFolder)
{
    RecordingHandler handler(".Data", Location::applicationSupport);
    ASSERT_TRUE(handler.writeToFile("five", bytesOf("12345")));
    ASSERT_TRUE(handler.createFile("empty"));

    EXPECT_EQ(handler.fileSize("five"), 5u);
    EXPECT_EQ(handler.fileSize("empty"), 0u);
    struct stat folder {};
    ASSERT_EQ(::stat(handler.path()->c_str(), &folder), 0);
    EXPECT_EQ(handler.fileSize(std::nullopt), static_cast<std::uint64_t>(folder.st_size));
    EXPECT_EQ(handler.errorCount(), 0u);
    // A size that cannot be read answers 0 and is told to the error hook.
    EXPECT_EQ(handler.fileSize("missing"), 0u);
    EXPECT_EQ(handler.errorCount(), 1u);
}

TEST_F(FileHandlerTest, MIMETypeComesFromTheSharedDatabaseByName)
{
    const qmtest::TempDir data;
    fs::create_directories(data.path() / "mime");
    writeFile(data.path() / "mime" / "globs2",
              "50:application/x-quillmere:*.quillmere\n50:application/json:*.json\n");
    const qmtest::ScopedEnvironment user("XDG_DATA_HOME", data.path().string());
    const qmtest::ScopedEnvironment system("XDG_DATA_DIRS", "/nonexistent");
    const FileHandler handler(Location::applicationSupport);

    EXPECT_EQ(handler.fileMIMEType("Profile.quillmere"), "application/x-quillmere");
    EXPECT_EQ(handler.fileMIMEType("rules.JSON"), "application/json");
    EXPECT_EQ(handler.fileMIMEType("README"), std::nullopt);
    EXPECT_FALSE(handler.fileExists("Profile.quillmere"));
}

TEST_F(FileHandlerTest, CreateDirectoryMakesOneFolderWithoutParents)
{
    RecordingHandler handler(Location::applicationSupport);
    EXPECT_TRUE(handler.createDirectory("Exports"));
    EXPECT_TRUE(fs::is_directory(applicationFolder() / "Exports"));
    writeFile(applicationFolder() / "Exports" / "kept", "kept");
    EXPECT_TRUE(handler.createDirectory("Exports"));
    EXPECT_EQ(readFile(applicationFolder() / "Exports" / "kept"), "kept");
    EXPECT_EQ(handler.errorCount(), 0u);

    writeFile(applicationFolder() / "file", "a file");
    EXPECT_FALSE(handler.createDirectory("file"));
    EXPECT_FALSE(handler.createDirectory("missing/inner"));
    EXPECT_FALSE(fs::exists(applicationFolder() / "missing"));
    EXPECT_EQ(handler.errorCount(), 2u);
}

// Every operation that puts content at a name: onto nothing, a file or a
// folder, the result is exactly the new content and nothing else is left.
TEST_F(FileHandlerTest, ReplacingOperations)
{
    struct Operation {
        const char* name;
        std::string result;
        bool takesSource;
        std::function<bool(FileHandler&, const fs::path& source)> run;
    };
    const std::vector<Operation> operations = {
        {"writeToFile", "new", false,
         [](FileHandler& h, const fs::path&) { return h.writeToFile("target", bytesOf("new")); }},
        {"writeToURL", "new", false,
         [](FileHandler& h, const fs::path&) { return h.writeToURL("target", bytesOf("new")); }},
        {"copyFile", "new", false,
         [](FileHandler& h, const fs::path& source) { return h.copyFile("target", source); }},
        {"moveFileFromURL", "new", true,
         [](FileHandler& h, const fs::path& source) {
             return FileHandler::moveFileFromURL(source, *h.path() / "target");
         }},
        {"copyFileFromURL", "new", false,
         [](FileHandler& h, const fs::path& source) {
             return FileHandler::copyFileFromURL(source, *h.path() / "target");
         }},
        {"archiveData", qmtest::archivedNote("new"), false,
         [](FileHandler& h, const fs::path&) { return h.archiveData("target", Note{"new"}); }},
    };
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> targets = {
        {"no target", [](const fs::path&) {}},
        {"a file", [](const fs::path& target) { writeFile(target, "old contents, longer"); }},
        {"a folder",
         [](const fs::path& target) {
             fs::create_directories(target / "inner");
             writeFile(target / "inner" / "file", "old");
         }},
    };
    for (const auto& operation : operations) {
        for (const auto& [targetName, makeTarget] : targets) {
            SCOPED_TRACE(std::string(operation.name) + " onto " + targetName);
            const qmtest::ScopedHome home;
            FileHandler handler(".Data", Location::applicationSupport);
            const auto source = home.path() / "source";
            writeFile(source, "new");
            makeTarget(*handler.path() / "target");

            EXPECT_TRUE(operation.run(handler, source));

            EXPECT_EQ(readFile(*handler.path() / "target"), operation.result);
            EXPECT_EQ(folderNames(*handler.path()), Names{"target"});
            EXPECT_EQ(fs::exists(source), !operation.takesSource);
        }
    }
}

TEST_F(FileHandlerTest, FailedReplacementsKeepTheOldFileAndSaySo)
{
    RecordingHandler handler(".Data", Location::applicationSupport);
    ASSERT_TRUE(handler.writeToFile("target", bytesOf("old")));
    const auto big = qmtest::randomBytes(64 * 1024);
    const auto bigFile = m_home.path() / "big";
    ASSERT_TRUE(FileHandler::writeToURL(bigFile, big, false));
    const auto target = *handler.path() / "target";
    {
        const qmtest::ScopedFileSizeLimit full(4096);
        EXPECT_FALSE(handler.writeToFile("target", big));
        EXPECT_FALSE(handler.writeToURL("target", big));
        EXPECT_FALSE(handler.copyFile("target", bigFile));
        EXPECT_FALSE(FileHandler::copyFileFromURL(bigFile, target));
        EXPECT_FALSE(handler.archiveData("target", Note{std::string(8192, 'x')}));
    }
    EXPECT_FALSE(handler.copyFile("target", m_home.path() / "missing"));
    EXPECT_FALSE(FileHandler::copyFileFromURL(m_home.path() / "missing", target));
    EXPECT_FALSE(FileHandler::moveFileFromURL(m_home.path() / "missing", target));
    EXPECT_FALSE(FileHandler::moveFileFromURL(bigFile, m_home.path() / "no folder" / "target"));

    EXPECT_EQ(textOf(handler.readFromFile("target")), "old");
    EXPECT_EQ(folderNames(*handler.path()), Names{"target"});
    EXPECT_TRUE(fs::exists(bigFile));
    EXPECT_EQ(handler.errorCount(), 5u);
}

TEST_F(FileHandlerTest, ReadsAreBoundedAndMissingFilesReadAsNothing)
{
    FileHandler handler(".Data", Location::applicationSupport);
    ASSERT_TRUE(handler.writeToFile("data", bytesOf("contents")));
    const auto file = *handler.path() / "data";

    EXPECT_EQ(textOf(handler.readFromFile("data")), "contents");
    EXPECT_EQ(textOf(handler.readFromFilePath(file)), "contents");
    EXPECT_EQ(textOf(FileHandler::readFromURL(file)), "contents");
    EXPECT_FALSE(handler.readFromFile("missing"));
    EXPECT_FALSE(handler.readFromFile(".."));
    EXPECT_FALSE(FileHandler::readFromURL(*handler.path() / "missing"));
    EXPECT_FALSE(FileHandler::readFromURL(*handler.path()));

    // Larger than any store file may be: refused without reading it.
    const auto huge = *handler.path() / "huge";
    writeFile(huge, "x");
    fs::resize_file(huge, platform::kMaxStoreFileSize + 1);
    EXPECT_FALSE(handler.readFromFile("huge"));
    EXPECT_FALSE(FileHandler::readFromURL(huge));
    EXPECT_EQ(m_log.count("FileContents: refused " + huge.string() + ": " +
                          std::to_string(platform::kMaxStoreFileSize + 1) + " bytes, more than " +
                          std::to_string(platform::kMaxStoreFileSize)),
              2u);
    m_log.clear();
}

TEST_F(FileHandlerTest, RemoveTakesTheFolderWithEverythingInIt)
{
    FileHandler handler(".Data", Location::applicationSupport);
    ASSERT_TRUE(handler.createDirectory("inner"));
    writeFile(*handler.path() / "inner" / "file", "x");

    EXPECT_TRUE(handler.remove());
    EXPECT_FALSE(fs::exists(*handler.path()));
    EXPECT_TRUE(handler.remove());
    EXPECT_TRUE(fs::is_directory(applicationFolder()));
}

TEST_F(FileHandlerTest, ArchivesDecodeOnlyTheAllowedClasses)
{
    FileHandler handler(".Data", Location::applicationSupport);
    EXPECT_FALSE((handler.unarchiveData<Note>("state")));
    EXPECT_FALSE(handler.fileExists("state"));

    ASSERT_TRUE(handler.archiveData("state", Note{"remembered"}));
    const auto note = handler.unarchiveData<Note>("state");
    ASSERT_TRUE(note);
    EXPECT_EQ(std::get<Note>(*note).text, "remembered");

    EXPECT_FALSE(handler.unarchiveData<Other>("state"));
    const auto either = handler.unarchiveData<Other, Note>("state");
    ASSERT_TRUE(either);
    ASSERT_TRUE(std::holds_alternative<Note>(*either));
    EXPECT_EQ(std::get<Note>(*either).text, "remembered");

    ASSERT_TRUE(handler.writeToFile("garbage", bytesOf("not a property list")));
    EXPECT_FALSE(handler.unarchiveData<Note>("garbage"));
}

TEST_F(FileHandlerTest, ArchiveThatCannotBeMadeLeavesAnEmptyFile)
{
    RecordingHandler handler(".Data", Location::applicationSupport);
    EXPECT_FALSE(handler.archiveData("state", Note{std::string("zero\0inside", 11)}));
    EXPECT_EQ(handler.fileSize("state"), 0u);
    EXPECT_EQ(handler.errorCount(), 1u);
}

TEST_F(FileHandlerTest, SkipBackupMarksTheNamedFile)
{
    RecordingHandler handler(".Data", Location::applicationSupport);
    EXPECT_FALSE(handler.addSkipBackupAttributeToPath("missing"));
    EXPECT_FALSE(handler.fileExists("missing"));
    EXPECT_EQ(handler.errorCount(), 1u);

    ASSERT_TRUE(handler.writeToFile("data", bytesOf("x")));
    if (!handler.addSkipBackupAttributeToPath("data")) {
        GTEST_SKIP() << "the file system keeps no user attributes";
    }
    char value[16] = {};
    const auto size = ::getxattr(handler.getFilePath("data").c_str(), "user.xdg.robots.backup",
                                 value, sizeof value);
    EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), "false");
}

TEST_F(FileHandlerTest, PackedFilesUnpackToTheOriginal)
{
    FileHandler handler(".Data", Location::applicationSupport);
    // Far more than ten times its packed size: unpacked whole, never cut short.
    const qm::Bytes original(1 << 20, 'q');
    ASSERT_TRUE(handler.writeToFile("original", original));

    EXPECT_TRUE(handler.compressionEncodeFile("original", "packed", kCompressionLZFSE));
    EXPECT_TRUE(handler.compressionDecodeFile("packed", "unpacked", kCompressionLZFSE));

    EXPECT_LT(handler.fileSize("packed") * 10, original.size());
    EXPECT_EQ(handler.readFromFile("unpacked"), original);
}

TEST_F(FileHandlerTest, PackingThatFailsWritesNothingAndKeepsTheDestination)
{
    RecordingHandler handler(".Data", Location::applicationSupport);
    auto damaged = platform::lzfseEncode(bytesOf(std::string(4096, 'q')));
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(handler.writeToFile("damaged", damaged));
    ASSERT_TRUE(handler.writeToFile("random", qmtest::randomBytes(4096)));
    ASSERT_TRUE(handler.writeToFile("out", bytesOf("previous")));

    EXPECT_FALSE(handler.compressionEncodeFile("random", "out", kCompressionLZFSE));
    EXPECT_FALSE(handler.compressionEncodeFile("missing", "out", kCompressionLZFSE));
    EXPECT_FALSE(handler.compressionDecodeFile("damaged", "out", kCompressionLZFSE));
    EXPECT_FALSE(handler.compressionDecodeFile("random", "out", 774));

    EXPECT_EQ(textOf(handler.readFromFile("out")), "previous");
    EXPECT_EQ(handler.errorCount(), 4u);
}

TEST_F(FileHandlerTest, RulesResourceUnpacksIntoTheRulesFile)
{
    FileHandler handler(".Data", Location::applicationSupport);
    ASSERT_TRUE(handler.decodeRulesFile());

    EXPECT_EQ(folderNames(*handler.path()), Names{"rules"});
    EXPECT_EQ(qmtest::queryInteger(handler.getFilePath("rules"),
                                   "SELECT COUNT(*) > 0 FROM sqlite_master"),
              1);
}

TEST_F(FileHandlerTest, DamagedOrMissingRulesResourceWritesNoRulesFile)
{
    const qmtest::TempDir resources;
    const qmtest::ScopedEnvironment bundle("QUILLMERE_RESOURCES", resources.path().string());
    FileHandler handler(".Data", Location::applicationSupport);

    EXPECT_FALSE(handler.decodeRulesFile());
    writeFile(resources.path() / "rules", "bvx2 and nothing that decodes");
    EXPECT_FALSE(handler.decodeRulesFile());

    EXPECT_TRUE(folderNames(*handler.path()).empty());
}

} // namespace
