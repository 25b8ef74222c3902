/*
 * Tests FileHandler against a scratch home. It covers the base folder chosen by location code or
 * group, named folders made inside it, file operations on an instance, and class operations that
 * take a path. RecordingHandler overrides the error hook to count what reaches it. The fixture's
 * log capture must stay empty at teardown, so every test also checks that FileHandler logged
 * nothing. Outcomes are read from return values, error-hook counts and what is left on disk. A
 * file-size limit stands in for a full device.
 */
#include "storage/FileHandler.h"

#include "StorageTestSupport.h"
#include "platform/Bundle.h"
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
using qm::FileLocation;
using qm::kCompressionLZFSE;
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
    // The application's own folder, inside application support.
    return container(platform::StandardDirectory::applicationSupport) / "Quillmere";
}

// A handler whose error hook records what reaches it.
class RecordingHandler : public FileHandler {
public:
    using FileHandler::FileHandler;

    std::size_t errorCount() const { return m_errors.size(); }

protected:
    // The hook is const, so the list is mutable. Each call adds one entry, letting tests count
    // failures one by one.
    void logError(const std::error_code& error) const override { m_errors.push_back(error); }

private:
    mutable std::vector<std::error_code> m_errors;
};

class FileHandlerTest : public testing::Test {
protected:
    qmtest::ScopedHome m_home;
    platform::LogCapture m_log;

    // Any log entry made during a test fails it here, after its own checks.
    void TearDown() override { EXPECT_TRUE(m_log.entries().empty()); }
};

// The base-folder codes: 1 Documents, 2 Caches, 3 the application's own
// folder; any other code names no folder, and a folder named in it is the
// empty path.
TEST_F(FileHandlerTest, BaseFoldersByCode)
{
    struct Case {
        int code;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {0, std::nullopt},
        {1, container(platform::StandardDirectory::documents)},
        {2, container(platform::StandardDirectory::caches)},
        {3, applicationFolder()},
        {4, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The code is cast straight to FileLocation, so codes without an enumerator can be tried.
        // Those give nullopt from path().
        EXPECT_EQ(FileHandler(static_cast<FileLocation>(c.code)).path(), c.expected);
    }
    // Only the application's own folder is made.
    EXPECT_TRUE(fs::is_directory(applicationFolder()));
    // Documents and caches are named but never made by construction.
    EXPECT_FALSE(fs::exists(container(platform::StandardDirectory::documents)));
    EXPECT_FALSE(fs::exists(container(platform::StandardDirectory::caches)));
}

TEST_F(FileHandlerTest, NamedFolderIsMadeWhenMissingAndKeptWhenThere)
{
    const FileHandler made(".Data", FileLocation::applicationFolder);
    EXPECT_EQ(made.path(), applicationFolder() / ".Data");
    EXPECT_TRUE(fs::is_directory(applicationFolder() / ".Data"));
    // Planted so the second construction can show it keeps what the folder holds.
    writeFile(applicationFolder() / ".Data" / "state", "kept");

    const FileHandler again(".Data", FileLocation::applicationFolder);
    EXPECT_TRUE(again.fileExists("state"));
    EXPECT_EQ(readFile(applicationFolder() / ".Data" / "state"), "kept");

    const FileHandler documents("Exports", FileLocation::documents);
    EXPECT_TRUE(fs::is_directory(container(platform::StandardDirectory::documents) / "Exports"));
}

TEST_F(FileHandlerTest, NamedFolderOfAnotherLocationIsTheEmptyPath)
{
    // Unlike the code-only constructor, a named folder in an unknown location has an empty path
    // rather than nullopt.
    FileHandler handler(".Data", static_cast<FileLocation>(7));
    EXPECT_EQ(handler.path(), fs::path());
    EXPECT_FALSE(handler.createFile("file"));
    EXPECT_FALSE(handler.fileExists("file"));
    EXPECT_EQ(handler.getFilePath("file"), "");
    // An empty base would make "file" relative to the working directory; nothing may appear there.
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
        // Whether the returned path is a directory afterwards.
        bool made;
        // How many calls the error hook gets.
        std::size_t errors;
    };
    const auto nothing = [](const fs::path&) {};
    const auto none = [](const fs::path&) { return fs::path(); };
    const std::vector<Case> cases = {
        {"own folder", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPath(".Data", FileLocation::applicationFolder);
         },
         [](const fs::path&) { return applicationFolder() / ".Data"; }, true, 0},
        {"documents", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPath("Exports", FileLocation::documents);
         },
         [](const fs::path&) {
             return container(platform::StandardDirectory::documents) / "Exports";
         },
         true, 0},
        {"caches", nothing,
         [](const FileHandler& h) { return h.getDirectoryPath("Shared", FileLocation::caches); },
         [](const fs::path&) { return container(platform::StandardDirectory::caches) / "Shared"; },
         true, 0},
        {"group", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPathGroup(".Shared", platform::Bundle::kGroupIdentifier);
         },
         [group](const fs::path& home) { return group(home) / ".Shared"; }, true, 0},
        {"code 0", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPath(".Data", static_cast<FileLocation>(0));
         },
         none, false, 1},
        {"code 4", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPath(".Data", static_cast<FileLocation>(4));
         },
         none, false, 1},
        {"another code", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPath(".Data", static_cast<FileLocation>(7));
         },
         none, false, 1},
        {"a group without a container", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPathGroup(".Shared", "group.com.example.unknown");
         },
         none, false, 1},
        {"a name leaving the base", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPath("..", FileLocation::applicationFolder);
         },
         none, false, 1},
        {"a name of two components", nothing,
         [](const FileHandler& h) { return h.getDirectoryPath("a/b", FileLocation::documents); },
         none, false, 1},
        {"an empty name", nothing,
         [](const FileHandler& h) {
             return h.getDirectoryPathGroup("", platform::Bundle::kGroupIdentifier);
         },
         none, false, 1},
        {"a file in the way keeps its path",
         [](const fs::path&) { writeFile(applicationFolder() / ".Data", "file"); },
         [](const FileHandler& h) {
             return h.getDirectoryPath(".Data", FileLocation::applicationFolder);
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
        // "elsewhere" exists in every home, and every case checks that nothing was written into
        // it.
        fs::create_directory(home.path() / "elsewhere");
        c.plant(home.path());
        // The handler's own location is code 7, so its base is empty and the folder comes only
        // from each call's arguments.
        const RecordingHandler handler(static_cast<FileLocation>(7));

        const fs::path folder = c.call(handler);

        EXPECT_EQ(folder, c.expected(home.path()));
        // For the empty path this is false.
        EXPECT_EQ(fs::is_directory(folder), c.made);
        EXPECT_EQ(handler.errorCount(), c.errors);
        EXPECT_TRUE(fs::is_empty(home.path() / "elsewhere"));
    }
}

TEST_F(FileHandlerTest, BaseFolderOperationsMakeOnlyTheOwnFolder)
{
    struct Case {
        const char* name;
        // These are static operations, so a plain function pointer holds them.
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
    // The own folder is made readable only by its owner.
    EXPECT_EQ(own.st_mode & 0777, 0700u);

    // Containers that another user may have put in place hold no own folder.
    const qmtest::ScopedHome home;
    const qmtest::TempDir elsewhere;
    // With the containers linked to a folder elsewhere, the own folder is refused: an empty path,
    // and nothing made at the link's target.
    fs::create_directory_symlink(elsewhere.path(), home.path() / "containers");
    EXPECT_EQ(FileHandler::applicationApplicationSupportDirectory(), fs::path());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(FileHandlerTest, FilesInTheOwnFolder)
{
    FileHandler handler(FileLocation::applicationFolder);
    const auto file = applicationFolder() / "Profile.quillmere";

    EXPECT_EQ(handler.getFilePath("Profile.quillmere"), file.string());
    EXPECT_FALSE(handler.fileExists("Profile.quillmere"));
    EXPECT_TRUE(handler.createFile("Profile.quillmere"));
    EXPECT_TRUE(handler.fileExists("Profile.quillmere"));
    // createFile makes an empty file.
    EXPECT_EQ(readFile(file), "");
    EXPECT_TRUE(handler.removeFile("Profile.quillmere"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FileHandlerTest, WriteToURLReplacesWhetherOrNotAFileExists)
{
    const qmtest::TempDir folder;
    const auto file = folder.path() / "Rules.quillmere";
    // The second pass writes over the file the first one made.
    for (const bool extensionHidden : {false, true}) {
        SCOPED_TRACE(extensionHidden);
        const std::string contents = extensionHidden ? "hidden" : "shown";
        EXPECT_TRUE(FileHandler::writeToURL(file, bytesOf(contents), extensionHidden));
        EXPECT_EQ(readFile(file), contents);
    }
    // Nothing else is left beside the file.
    EXPECT_EQ(qmtest::folderNames(folder.path()), std::vector<std::string>{"Rules.quillmere"});
}

TEST_F(FileHandlerTest, FailedWriteKeepsTheOldFileAndSaysSo)
{
    const qmtest::TempDir folder;
    const auto file = folder.path() / "Rules.quillmere";
    writeFile(file, "old");
    {
        // A 4-byte file-size limit makes the longer write fail as on a full device.
        const qmtest::ScopedFileSizeLimit fullDevice(4);
        EXPECT_FALSE(FileHandler::writeToURL(file, bytesOf("longer than the device"), false));
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(qmtest::folderNames(folder.path()), std::vector<std::string>{"Rules.quillmere"});
    // A missing parent folder makes the write fail; it is not created.
    EXPECT_FALSE(FileHandler::writeToURL(folder.path() / "missing" / "file", bytesOf("x"), false));
}

TEST_F(FileHandlerTest, WriteToURLNeverRemovesAFolderInTheWay)
{
    const qmtest::TempDir folder;
    const auto target = folder.path() / "Rules.quillmere";
    fs::create_directory(target);
    writeFile(target / "kept", "kept");

    // A folder at the target is not replaced, and its contents survive.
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
    // All 12 bytes of the file are read.
    EXPECT_EQ(::read(descriptor->get(), text, sizeof text), 12);
    EXPECT_EQ(std::string(text), "example.com\n");
    // Close-on-exec is set, so the descriptor is not inherited by processes started later.
    EXPECT_NE(::fcntl(descriptor->get(), F_GETFD) & FD_CLOEXEC, 0);

    // A FIFO without a writer opens at once instead of waiting for one.
    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(FileHandler::fileDescriptorForReadingURL(fifo));
    // A missing file gives no descriptor.
    EXPECT_FALSE(FileHandler::fileDescriptorForReadingURL(folder.path() / "missing"));
}

// The operations shared with SWFileHandler: done, they reach neither the
// error hook nor the log, progress that SWFileHandler logs included.
TEST_F(FileHandlerTest, OperationsThatSucceedReportNothing)
{
    RecordingHandler handler(".Data", FileLocation::applicationFolder);
    const auto source = m_home.path() / "source";
    writeFile(source, "copied");
    // 64 KiB of one repeated byte shrinks, so packing it succeeds.
    const qm::Bytes original(64 * 1024, 'q');

    EXPECT_TRUE(handler.createFile("empty"));
    EXPECT_TRUE(handler.writeToFile("written", bytesOf("written")));
    EXPECT_TRUE(handler.writeToURL("through the URL", bytesOf("through the URL")));
    EXPECT_TRUE(handler.copyFile("copy", source));
    EXPECT_TRUE(handler.archiveData("state", Note{"remembered"}));
    EXPECT_TRUE(handler.writeToFile("original", original));
    EXPECT_TRUE(handler.compressionEncodeFile("original", "packed", kCompressionLZFSE));
    EXPECT_TRUE(handler.compressionDecodeFile("packed", "unpacked", kCompressionLZFSE));
    // Decoding the rules resource writes "rules" into the folder.
    EXPECT_TRUE(handler.decodeRulesFile());
    EXPECT_TRUE(handler.removeFile("original"));

    // "original" is gone after removeFile, and the names are listed in sorted order.
    EXPECT_EQ(folderNames(*handler.path()), (Names{"copy", "empty", "packed", "rules", "state",
                                                   "through the URL", "unpacked", "written"}));
    EXPECT_EQ(textOf(handler.readFromFile("written")), "written");
    EXPECT_EQ(textOf(handler.readFromFile("through the URL")), "through the URL");
    EXPECT_EQ(textOf(handler.readFromFile("copy")), "copied");
    EXPECT_EQ(handler.readFromFile("unpacked"), original);
    EXPECT_EQ(handler.errorCount(), 0u);
    // remove deletes the named folder itself.
    EXPECT_TRUE(handler.remove());
    EXPECT_FALSE(fs::exists(*handler.path()));
}

// Each failure reaches the error hook once, is logged nowhere, and keeps what
// was at the destination.
TEST_F(FileHandlerTest, EachFailureReachesTheErrorHookOnce)
{
    RecordingHandler handler(".Data", FileLocation::applicationFolder);
    // Random bytes do not shrink when packed.
    const auto big = qmtest::randomBytes(64 * 1024);
    const auto bigFile = m_home.path() / "big";
    ASSERT_TRUE(FileHandler::writeToURL(bigFile, big, false));
    // Half an encoded stream cannot be unpacked.
    auto damaged = platform::lzfseEncode(bytesOf(std::string(4096, 'q')));
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(handler.writeToFile("damaged", damaged));
    ASSERT_TRUE(handler.writeToFile("random", qmtest::randomBytes(4096)));
    ASSERT_TRUE(handler.writeToFile("target", bytesOf("old")));
    const qmtest::TempDir noResources;
    // The setup reached the error hook no times, so each case's count starts clean.
    ASSERT_EQ(handler.errorCount(), 0u);

    struct Case {
        const char* name;
        std::function<bool(RecordingHandler&)> run;
    };
    // Wraps a case so the 4096-byte limit holds only during its call. The 64 KiB of "big" cannot
    // fit under it.
    const auto onAFullDevice = [](std::function<bool(RecordingHandler&)> run) {
        return [run](RecordingHandler& h) {
            const qmtest::ScopedFileSizeLimit full(4096);
            return run(h);
        };
    };
    const std::vector<Case> cases = {
        {"writeToFile on a full device",
         onAFullDevice([&](RecordingHandler& h) { return h.writeToFile("target", big); })},
        {"writeToURL on a full device",
         onAFullDevice([&](RecordingHandler& h) { return h.writeToURL("target", big); })},
        {"copyFile on a full device",
         onAFullDevice([&](RecordingHandler& h) { return h.copyFile("target", bigFile); })},
        {"archiveData on a full device", onAFullDevice([](RecordingHandler& h) {
             return h.archiveData("target", Note{std::string(8192, 'x')});
         })},
        {"copyFile of a missing source",
         [&](RecordingHandler& h) { return h.copyFile("target", m_home.path() / "missing"); }},
        {"writeToFile of no file name",
         [](RecordingHandler& h) { return h.writeToFile("..", bytesOf("x")); }},
        {"createFile of no file name", [](RecordingHandler& h) { return h.createFile("a/b"); }},
        {"an archive that cannot be made",
         [](RecordingHandler& h) {
             // The explicit length keeps the NUL inside the text.
             return h.archiveData("state", Note{std::string("zero\0inside", 11)});
         }},
        {"fileSize of a missing file",
         [](RecordingHandler& h) { return h.fileSize("missing") != 0; }},
        {"the backup mark of a missing file",
         [](RecordingHandler& h) { return h.addSkipBackupAttributeToPath("missing"); }},
        {"packing what does not shrink",
         [](RecordingHandler& h) {
             return h.compressionEncodeFile("random", "target", kCompressionLZFSE);
         }},
        {"packing a missing file",
         [](RecordingHandler& h) {
             return h.compressionEncodeFile("missing", "target", kCompressionLZFSE);
         }},
        {"unpacking a damaged file",
         [](RecordingHandler& h) {
             return h.compressionDecodeFile("damaged", "target", kCompressionLZFSE);
         }},
        {"unpacking with another algorithm",
         [](RecordingHandler& h) { return h.compressionDecodeFile("random", "target", 774); }},
        {"a missing rules resource",
         [&](RecordingHandler& h) {
             // The resources are pointed at an empty folder for this call only.
             const qmtest::ScopedEnvironment bundle("QUILLMERE_RESOURCES",
                                                    noResources.path().string());
             return h.decodeRulesFile();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = handler.errorCount();

        EXPECT_FALSE(c.run(handler));

        // Exactly one more error-hook call per failure.
        EXPECT_EQ(handler.errorCount(), before + 1);
    }
    // None of the failures changed the target's old content.
    EXPECT_EQ(textOf(handler.readFromFile("target")), "old");
    EXPECT_EQ(folderNames(*handler.path()), (Names{"damaged", "random", "state", "target"}));
    // The archive that could not be made still leaves "state" behind, at size 0.
    EXPECT_EQ(handler.fileSize("state"), 0u);
}

// The class operations log nothing either: their results tell it all.
TEST_F(FileHandlerTest, ClassOperationsTellFailuresOnlyByTheirResults)
{
    const qmtest::TempDir folder;
    const auto missing = folder.path() / "missing";
    const auto file = folder.path() / "list.txt";
    writeFile(file, "example.com\n");

    EXPECT_FALSE(FileHandler::moveFileFromURL(missing, folder.path() / "moved"));
    EXPECT_FALSE(FileHandler::copyFileFromURL(missing, folder.path() / "copied"));
    // Moving into a folder that does not exist fails and leaves the file where it was; it is moved
    // later.
    EXPECT_FALSE(FileHandler::moveFileFromURL(file, folder.path() / "no folder" / "moved"));
    EXPECT_FALSE(FileHandler::readFromURL(missing));
    EXPECT_FALSE(FileHandler::fileHandleForReadingURL(missing).has_value());

    auto stream = FileHandler::fileHandleForReadingURL(file);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), "example.com\n");
    EXPECT_TRUE(FileHandler::copyFileFromURL(file, folder.path() / "copied"));
    EXPECT_TRUE(FileHandler::moveFileFromURL(file, folder.path() / "moved"));
    EXPECT_EQ(textOf(FileHandler::readFromURL(folder.path() / "moved")), "example.com\n");
    // list.txt is gone after the move, with only the copy and the moved file left.
    EXPECT_EQ(folderNames(folder.path()), (Names{"copied", "moved"}));
}

TEST_F(FileHandlerTest, GroupFolderIsMadeInTheGroupContainer)
{
    // The group container lies under the home's groups folder.
    const auto group = m_home.path() / "groups" / std::string(platform::Bundle::kGroupIdentifier);
    const FileHandler handler(".Shared", platform::Bundle::kGroupIdentifier);
    EXPECT_EQ(handler.path(), group / ".Shared");
    EXPECT_TRUE(fs::is_directory(group / ".Shared"));

    // An unknown group gives an empty path. The write, the folder and the size each fail, and each
    // reaches the error hook once.
    RecordingHandler unknown(".Shared", "group.com.example.unknown");
    EXPECT_EQ(unknown.path(), fs::path());
    EXPECT_FALSE(unknown.writeToFile("file", bytesOf("x")));
    EXPECT_FALSE(unknown.createDirectory("folder"));
    EXPECT_EQ(unknown.fileSize("file"), 0u);
    EXPECT_EQ(unknown.errorCount(), 3u);
    // Without a folder there is none left to remove.
    EXPECT_TRUE(unknown.remove());
    // A handler with an unknown code likewise has nothing to remove.
    EXPECT_TRUE(FileHandler(static_cast<FileLocation>(4)).remove());
}

TEST_F(FileHandlerTest, FileSizeOfANameOrOfTheFolder)
{
    RecordingHandler handler(".Data", FileLocation::applicationFolder);
    ASSERT_TRUE(handler.writeToFile("five", bytesOf("12345")));
    ASSERT_TRUE(handler.createFile("empty"));

    EXPECT_EQ(handler.fileSize("five"), 5u);
    EXPECT_EQ(handler.fileSize("empty"), 0u);
    struct stat folder {};
    ASSERT_EQ(::stat(handler.path()->c_str(), &folder), 0);
    // Without a name, fileSize gives the folder's own st_size.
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
    // The shared MIME glob format: weight, type and pattern on each line.
    writeFile(data.path() / "mime" / "globs2",
              "50:application/x-quillmere:*.quillmere\n50:application/json:*.json\n");
    const qmtest::ScopedEnvironment user("XDG_DATA_HOME", data.path().string());
    // System data folders point nowhere, so only this glob file is consulted.
    const qmtest::ScopedEnvironment system("XDG_DATA_DIRS", "/nonexistent");
    const FileHandler handler(FileLocation::applicationFolder);

    EXPECT_EQ(handler.fileMIMEType("Profile.quillmere"), "application/x-quillmere");
    // "rules.JSON" matches "*.json", so the match ignores case.
    EXPECT_EQ(handler.fileMIMEType("rules.JSON"), "application/json");
    EXPECT_EQ(handler.fileMIMEType("README"), std::nullopt);
    // The type comes from the name alone; no file is needed.
    EXPECT_FALSE(handler.fileExists("Profile.quillmere"));
}

TEST_F(FileHandlerTest, CreateDirectoryMakesOneFolderWithoutParents)
{
    RecordingHandler handler(FileLocation::applicationFolder);
    EXPECT_TRUE(handler.createDirectory("Exports"));
    EXPECT_TRUE(fs::is_directory(applicationFolder() / "Exports"));
    writeFile(applicationFolder() / "Exports" / "kept", "kept");
    // Making a folder that already exists succeeds and keeps what it holds.
    EXPECT_TRUE(handler.createDirectory("Exports"));
    EXPECT_EQ(readFile(applicationFolder() / "Exports" / "kept"), "kept");
    EXPECT_EQ(handler.errorCount(), 0u);

    writeFile(applicationFolder() / "file", "a file");
    EXPECT_FALSE(handler.createDirectory("file"));
    // Parents are not made, so an inner folder in a missing one fails.
    EXPECT_FALSE(handler.createDirectory("missing/inner"));
    EXPECT_FALSE(fs::exists(applicationFolder() / "missing"));
    EXPECT_EQ(handler.errorCount(), 2u);
}

// Every operation that puts content at a name: onto nothing, a file or a
// folder, the result is exactly the new content and nothing else is left.

TEST_F(FileHandlerTest, ArchivesDecodeOnlyTheAllowedClasses)
{
    FileHandler handler(".Data", FileLocation::applicationFolder);
    // A missing archive fails to decode and creates no file.
    EXPECT_FALSE((handler.unarchiveData<Note>("state")));
    EXPECT_FALSE(handler.fileExists("state"));

    ASSERT_TRUE(handler.archiveData("state", Note{"remembered"}));
    const auto note = handler.unarchiveData<Note>("state");
    ASSERT_TRUE(note);
    EXPECT_EQ(std::get<Note>(*note).text, "remembered");

    // A class not among those allowed does not decode.
    EXPECT_FALSE(handler.unarchiveData<Other>("state"));
    // With several classes allowed, the variant holds whichever one was stored.
    const auto either = handler.unarchiveData<Other, Note>("state");
    ASSERT_TRUE(either);
    ASSERT_TRUE(std::holds_alternative<Note>(*either));
    EXPECT_EQ(std::get<Note>(*either).text, "remembered");

    ASSERT_TRUE(handler.writeToFile("garbage", bytesOf("not a property list")));
    EXPECT_FALSE(handler.unarchiveData<Note>("garbage"));
}

} // namespace
