/*
 * Checks SWFileHandler's plain file operations against container folders that ScopedHome redirects
 * under a temporary home. The tests cover where Location and group folders land and how names are
 * limited to one path component. They also check that every write-like operation replaces its
 * target whole, and how missing sources, a size-limited device and unreachable destinations
 * behave. Piecewise writes through replacementFile and finishWrite, typed archives, the
 * skip-backup attribute and read handles are covered too. Most tests start their LogCapture only
 * after setting up fixtures, so the checked messages come from the calls under test alone.
 */
#include "storage/SWFileHandler.h"

#include "StorageTestSupport.h"
#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "support/TempDir.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::Location;
using qm::SWFileHandler;
using qmtest::archivedNote;
using qmtest::bytesOf;
using qmtest::folderNames;
using qmtest::Note;
using qmtest::Other;
using qmtest::readFile;
using qmtest::textOf;
using qmtest::writeFile;

// The documents container of the running program, which handler paths are compared against.
fs::path documents()
{
    return platform::Bundle::containerDirectory(platform::StandardDirectory::documents);
}

TEST(SWFileHandlerTest, LocationsAreTheRunningProgramsContainerDirectories)
{
    qmtest::ScopedHome home;
    const auto container = home.path() / "containers" / std::string(platform::Bundle::identifier());
    EXPECT_EQ(SWFileHandler(Location::documents).path(), container / "Documents");
    EXPECT_EQ(SWFileHandler(Location::caches).path(), container / "Library" / "Caches");
    EXPECT_EQ(SWFileHandler(Location::applicationSupport).path(),
              container / "Library" / "Application Support");
    EXPECT_EQ(SWFileHandler::documentsDirectory(), container / "Documents");
    // Both the static path lookups and the Location-only constructor must leave the container
    // absent.
    EXPECT_FALSE(fs::exists(container)) << "a Location alone creates nothing";
}

TEST(SWFileHandlerTest, NamedFolderIsCreatedWithItsParentsAndAnExistingOneIsLeftAlone)
{
    qmtest::ScopedHome home;
    const SWFileHandler handler(".Data", Location::documents);
    EXPECT_EQ(handler.path(), documents() / ".Data");
    EXPECT_TRUE(fs::is_directory(handler.path()));

    // Writing into the folder and then building a second handler for the same name shows that an
    // existing folder is reused and its contents kept.
    writeFile(handler.path() / "kept", "contents");
    const SWFileHandler again(".Data", Location::documents);
    EXPECT_EQ(readFile(again.path() / "kept"), "contents");
}

TEST(SWFileHandlerTest, GroupFolderIsCreatedInTheGroupContainer)
{
    qmtest::ScopedHome home;
    platform::LogCapture log;
    const SWFileHandler handler(".Profiles", platform::Bundle::kGroupIdentifier);
    EXPECT_EQ(handler.path(), home.path() / "groups" /
                                  std::string(platform::Bundle::kGroupIdentifier) / ".Profiles");
    EXPECT_TRUE(fs::is_directory(handler.path()));
    // Creating a group folder logs nothing on success.
    EXPECT_TRUE(log.messages().empty());
}

TEST(SWFileHandlerTest, FolderThatCannotBeCreatedIsLoggedAndKept)
{
    qmtest::ScopedHome home;
    // Files are placed where the documents folder and the groups folder must go, so neither
    // constructor can create its directories.
    fs::create_directories(documents().parent_path());
    writeFile(documents(), "a file where the folder belongs");
    const auto group = home.path() / "groups";
    writeFile(group, "a file where the folder belongs");
    platform::LogCapture log;

    const SWFileHandler located(".Data", Location::documents);
    const SWFileHandler grouped(".Shared", platform::Bundle::kGroupIdentifier);

    // The handler still reports its intended path even though creating the folder failed.
    EXPECT_EQ(located.path(), documents() / ".Data");
    // The two constructor forms log distinct lines, each exactly once.
    EXPECT_EQ(log.count("FileHandler init error"), 1u);
    EXPECT_EQ(log.count("FileHandler init2 error"), 1u);
}

TEST(SWFileHandlerTest, GroupWithoutContainerGivesAHandlerOnWhichEverythingFails)
{
    qmtest::ScopedHome home;
    qmtest::TempDir workingDirectory;
    const auto previous = fs::current_path();
    // Runs from a temporary working directory holding "present". If the empty handler path fell
    // back to relative names, fileExists, removeFile or readFromFile would find that file.
    fs::current_path(workingDirectory.path());
    writeFile(workingDirectory.path() / "present", "in the working directory");
    writeFile(home.path() / "source", "source");
    platform::LogCapture log;

    // An unknown group identifier gives an empty path and logs nothing at construction.
    SWFileHandler handler(".Profiles", "group.com.example.unknown");
    EXPECT_TRUE(handler.path().empty());
    EXPECT_TRUE(log.messages().empty());

    EXPECT_FALSE(handler.writeToFile("written", bytesOf("data")));
    EXPECT_FALSE(handler.createFile("created"));
    EXPECT_FALSE(handler.copyFile("copied", home.path() / "source"));
    EXPECT_FALSE(handler.createDirectoryWithName("folder"));
    EXPECT_FALSE(handler.archiveData("archived", Note{"text"}));
    EXPECT_FALSE(handler.removeFile("present"));
    EXPECT_FALSE(handler.remove());
    EXPECT_FALSE(handler.fileExists("present"));
    EXPECT_EQ(handler.getFilePath("present"), "");
    EXPECT_FALSE(handler.readFromFile("present"));
    EXPECT_EQ(handler.fileSize("present"), -1);

    // The working directory is restored before checking that "present" is still the only entry in
    // it.
    fs::current_path(previous);
    EXPECT_EQ(folderNames(workingDirectory.path()), std::vector<std::string>{"present"});
    // Only copyFile, createDirectoryWithName and archiveData log when they fail here; the other
    // calls fail silently.
    EXPECT_EQ(log.count("FileHandler copyFile error"), 1u);
    EXPECT_EQ(log.count("FileHandler createDirectory error"), 1u);
    EXPECT_EQ(log.count("FileHandler archiveData error"), 1u);
}

TEST(SWFileHandlerTest, NamesThatAreNotOnePlainComponentNameNoFile)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    writeFile(documents() / "outside", "outside the folder");

    // Parent references, dot, empty and multi-component names are refused by every name-based
    // call. The "outside" file next to the folder is never touched.
    for (const std::string_view name : {"../outside", "..", ".", "", "a/b"}) {
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(handler.fileExists(name));
        EXPECT_EQ(handler.getFilePath(name), "");
        EXPECT_FALSE(handler.readFromFile(name));
        EXPECT_FALSE(handler.writeToFile(name, bytesOf("overwritten")));
        EXPECT_FALSE(handler.removeFile(name));
    }
    EXPECT_EQ(readFile(documents() / "outside"), "outside the folder");
    EXPECT_TRUE(folderNames(handler.path()).empty());
}

TEST(SWFileHandlerTest, FilePathSizeExistenceAndRemoval)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    platform::LogCapture log;

    // getFilePath builds the path even for a name that does not exist.
    EXPECT_EQ(handler.getFilePath("missing"), (handler.path() / "missing").string());
    EXPECT_FALSE(handler.fileExists("missing"));
    // Removing a missing file counts as success and logs nothing.
    EXPECT_TRUE(handler.removeFile("missing"));
    EXPECT_TRUE(log.messages().empty());

    // Unlike the calls above, a missing file's size is -1 and is logged.
    EXPECT_EQ(handler.fileSize("missing"), -1);
    EXPECT_EQ(log.count("FileHandler fileSize error"), 1u);

    ASSERT_TRUE(handler.createFile("empty"));
    EXPECT_TRUE(handler.fileExists("empty"));
    EXPECT_EQ(handler.fileSize("empty"), 0);
    ASSERT_TRUE(handler.writeToFile("five", bytesOf("12345")));
    EXPECT_EQ(handler.fileSize("five"), 5);

    EXPECT_TRUE(handler.removeFile("five"));
    EXPECT_FALSE(handler.fileExists("five"));
}

TEST(SWFileHandlerTest, ReadsGiveNothingForMissingOrUnreadableItems)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    ASSERT_TRUE(handler.createDirectoryWithName("folder"));

    EXPECT_FALSE(handler.readFromFile("missing"));
    // A directory name reads as nothing, just like a missing file.
    EXPECT_FALSE(handler.readFromFile("folder"));
    EXPECT_FALSE(SWFileHandler::readFromURL(handler.path() / "missing"));
    ASSERT_TRUE(handler.writeToFile("file", bytesOf("bytes")));
    EXPECT_EQ(textOf(handler.readFromFilePath(handler.path() / "file")), "bytes");
    EXPECT_EQ(textOf(SWFileHandler::readFromURL(handler.path() / "file")), "bytes");

    // Larger than any store file may be: refused without reading it.
    const auto huge = handler.path() / "huge";
    writeFile(huge, "x");
    // resize_file sets the length one byte past kMaxStoreFileSize without writing the content by
    // hand.
    fs::resize_file(huge, platform::kMaxStoreFileSize + 1);
    platform::LogCapture log;
    EXPECT_FALSE(handler.readFromFile("huge"));
    EXPECT_FALSE(handler.readFromFilePath(huge));
    EXPECT_FALSE(SWFileHandler::readFromURL(huge));
    // All three read paths refuse the file using the same message, which states the path, the
    // actual size and the bound. That is why the count is 3.
    EXPECT_EQ(log.count("FileContents: refused " + huge.string() + ": " +
                        std::to_string(platform::kMaxStoreFileSize + 1) + " bytes, more than " +
                        std::to_string(platform::kMaxStoreFileSize)),
              3u);
}

TEST(SWFileHandlerTest, CreateDirectoryWithNameMakesTheFolderOrLogs)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    platform::LogCapture log;

    // The handler's own folder is removed first, so createDirectoryWithName must recreate the
    // parent as well.
    fs::remove(handler.path());
    EXPECT_TRUE(handler.createDirectoryWithName("Sub"));
    EXPECT_TRUE(fs::is_directory(handler.path() / "Sub")) << "intermediate folders included";

    ASSERT_TRUE(handler.writeToFile("file", bytesOf("x")));
    // The name of an existing file cannot become a folder. This is the only logged failure.
    EXPECT_FALSE(handler.createDirectoryWithName("file"));
    EXPECT_EQ(log.count("FileHandler createDirectory error"), 1u);
}

TEST(SWFileHandlerTest, RemoveTakesTheWholeFolder)
{
    qmtest::ScopedHome home;
    SWFileHandler handler("Backup", Location::documents);
    ASSERT_TRUE(handler.writeToFile("copy", bytesOf("x")));
    ASSERT_TRUE(handler.createDirectoryWithName("inner"));
    platform::LogCapture log;

    EXPECT_TRUE(handler.remove());
    EXPECT_FALSE(fs::exists(handler.path()));
    // Removing a folder that is already gone still succeeds and logs nothing.
    EXPECT_TRUE(handler.remove());
    EXPECT_TRUE(log.messages().empty());
}

// Every operation that lands on a name replaces what is there: the result is
// the new content, whether the name was free, a file or a folder, and nothing
// else is left in the folder.
TEST(SWFileHandlerTest, ReplacingOperations)
{
    // One operation under test. result is the expected content of "target", takesSource is true
    // only when the source is consumed, and run performs the call.
    struct Operation {
        const char* name;
        std::string result;
        bool takesSource;
        std::function<void(SWFileHandler&, const fs::path& source)> run;
    };
    // Seven operations. For archiveData the expected bytes come from archivedNote, the same
    // encoding used for a Note.
    const std::vector<Operation> operations = {
        {"writeToFile", "new", false,
         [](SWFileHandler& h, const fs::path&) {
             EXPECT_TRUE(h.writeToFile("target", bytesOf("new")));
         }},
        {"createFile", "", false,
         [](SWFileHandler& h, const fs::path&) { EXPECT_TRUE(h.createFile("target")); }},
        {"copyFile", "new", false,
         [](SWFileHandler& h, const fs::path& source) {
             EXPECT_TRUE(h.copyFile("target", source));
         }},
        {"moveFileFromURL", "new", true,
         [](SWFileHandler& h, const fs::path& source) {
             EXPECT_TRUE(SWFileHandler::moveFileFromURL(source, h.path() / "target"));
         }},
        {"copyFileFromURL", "new", false,
         [](SWFileHandler& h, const fs::path& source) {
             EXPECT_TRUE(SWFileHandler::copyFileFromURL(source, h.path() / "target"));
         }},
        {"archiveData", archivedNote("new"), false,
         [](SWFileHandler& h, const fs::path&) {
             EXPECT_TRUE(h.archiveData("target", Note{"new"}));
         }},
        {"writeToURL", "new", false,
         [](SWFileHandler& h, const fs::path&) {
             EXPECT_TRUE(SWFileHandler::writeToURL(h.path() / "target", bytesOf("new")));
         }},
    };
    // The old file is longer than "new", so a write that did not truncate would leave a tail. The
    // folder holds a nested file, so replacing it means removing a whole tree.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> targets = {
        {"no target", [](const fs::path&) {}},
        {"a file", [](const fs::path& target) { writeFile(target, "old contents, longer"); }},
        {"a folder",
         [](const fs::path& target) {
             fs::create_directories(target / "inner");
             writeFile(target / "inner" / "file", "old");
         }},
    };

    // Every operation and target pair, 7 × 3 = 21 cases, runs in a fresh home so no case sees
    // another's leftovers.
    for (const auto& operation : operations) {
        for (const auto& [targetName, makeTarget] : targets) {
            SCOPED_TRACE(std::string(operation.name) + " onto " + targetName);
            qmtest::ScopedHome home;
            SWFileHandler handler(".Data", Location::documents);
            const auto source = home.path() / "source";
            writeFile(source, "new");
            makeTarget(handler.path() / "target");
            platform::LogCapture log;

            operation.run(handler, source);

            EXPECT_EQ(readFile(handler.path() / "target"), operation.result);
            // No temporary or leftover entry may remain beside "target".
            EXPECT_EQ(folderNames(handler.path()), std::vector<std::string>{"target"});
            // Only moveFileFromURL consumes its source; every other operation leaves it in place.
            EXPECT_EQ(fs::exists(source), !operation.takesSource);
            EXPECT_TRUE(log.messages().empty());
        }
    }
}

TEST(SWFileHandlerTest, CopyOfAMissingSourceIsLoggedAndKeepsTheTarget)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    ASSERT_TRUE(handler.writeToFile("target", bytesOf("old")));
    platform::LogCapture log;

    // All three calls fail on a missing source without touching the existing target, and each logs
    // its own line in call order.
    EXPECT_FALSE(handler.copyFile("target", home.path() / "missing"));
    EXPECT_FALSE(
        SWFileHandler::copyFileFromURL(home.path() / "missing", handler.path() / "target"));
    EXPECT_FALSE(
        SWFileHandler::moveFileFromURL(home.path() / "missing", handler.path() / "target"));

    EXPECT_EQ(textOf(handler.readFromFile("target")), "old");
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"FileHandler copyFile error",
                                                        "FileHandler copyFileFromURL error",
                                                        "FileHandler moveFileFromURL error"}));
}

TEST(SWFileHandlerTest, MoveToAnUnreachableDestinationIsLoggedAndKeepsTheSource)
{
    qmtest::ScopedHome home;
    const auto source = home.path() / "source";
    writeFile(source, "contents");
    platform::LogCapture log;

    // The destination's parent folder does not exist, so the move fails and the source stays where
    // it was.
    EXPECT_FALSE(SWFileHandler::moveFileFromURL(source, home.path() / "missing folder" / "target"));
    // writeToURL fails here without logging, which is why only the move's line appears.
    EXPECT_FALSE(
        SWFileHandler::writeToURL(home.path() / "missing folder" / "target", bytesOf("x")));

    EXPECT_EQ(readFile(source), "contents");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"FileHandler moveFileFromURL error"});
}

TEST(SWFileHandlerTest, MoveAndCopyTakeFoldersWithTheirContents)
{
    qmtest::ScopedHome home;
    const auto source = home.path() / "old";
    fs::create_directories(source / "inner");
    writeFile(source / "inner" / "file", "contents");

    // A folder source is copied and moved together with its nested contents.
    EXPECT_TRUE(SWFileHandler::copyFileFromURL(source, home.path() / "copy"));
    EXPECT_TRUE(SWFileHandler::moveFileFromURL(source, home.path() / "moved"));

    EXPECT_EQ(readFile(home.path() / "copy" / "inner" / "file"), "contents");
    EXPECT_EQ(readFile(home.path() / "moved" / "inner" / "file"), "contents");
    EXPECT_FALSE(fs::exists(source));
}

// The failing-device double: a write that runs out of space keeps the old file.
TEST(SWFileHandlerTest, WritesOnAFullDeviceKeepTheOldFile)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    ASSERT_TRUE(handler.writeToFile("target", bytesOf("old")));
    const auto big = qmtest::randomBytes(64 * 1024);
    ASSERT_TRUE(SWFileHandler::writeToURL(home.path() / "big", big));
    platform::LogCapture log;
    {
        // Every write below exceeds the 4096-byte limit: 65536 random bytes or an 8192-character
        // note. Each one fails for the duration of this scope.
        qmtest::ScopedFileSizeLimit full(4096);
        EXPECT_FALSE(handler.writeToFile("target", big));
        EXPECT_FALSE(handler.copyFile("target", home.path() / "big"));
        EXPECT_FALSE(
            SWFileHandler::copyFileFromURL(home.path() / "big", handler.path() / "target"));
        EXPECT_FALSE(handler.archiveData("target", Note{std::string(8192, 'x')}));
    }
    EXPECT_EQ(textOf(handler.readFromFile("target")), "old");
    // Failed replacements leave no partial or temporary file beside the target.
    EXPECT_EQ(folderNames(handler.path()), std::vector<std::string>{"target"});
    // writeToFile fails silently; the other three each log once.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"FileHandler copyFile error",
                                                        "FileHandler copyFileFromURL error",
                                                        "FileHandler archiveData error"}));
}

// Content written in pieces takes the name's place only once it is finished;
// dropped, or cut short by a full device, it leaves the old file and nothing
// beside it.
TEST(SWFileHandlerTest, ContentWrittenInPiecesReplacesTheFileWhenFinished)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    ASSERT_TRUE(handler.writeToFile("target", bytesOf("old")));
    // replacementFile applies the same single-component name rule as the other calls.
    EXPECT_FALSE(handler.replacementFile("../target"));

    {
        auto dropped = handler.replacementFile("target");
        ASSERT_TRUE(dropped);
        EXPECT_TRUE(dropped->append(bytesOf("dropped")));
        // While the handle is open, its pending content sits in a second entry beside "target".
        EXPECT_EQ(folderNames(handler.path()).size(), 2u);
    }
    // Dropping the handle without finishWrite discards that entry and keeps the old file.
    EXPECT_EQ(textOf(handler.readFromFile("target")), "old");
    EXPECT_EQ(folderNames(handler.path()), std::vector<std::string>{"target"});

    {
        const auto piece = qmtest::randomBytes(3000);
        auto cut = handler.replacementFile("target");
        // The limit is applied after the handle opens. The first 3000-byte piece fits, the second
        // would bring the total to 6000, past 4096, and fails. After that, even one more byte and
        // finishWrite also fail.
        const qmtest::ScopedFileSizeLimit full(4096);
        EXPECT_TRUE(cut->append(piece));
        EXPECT_FALSE(cut->append(piece));
        EXPECT_FALSE(cut->append(bytesOf("x")));
        EXPECT_FALSE(SWFileHandler::finishWrite(*cut));
    }
    EXPECT_EQ(textOf(handler.readFromFile("target")), "old");
    EXPECT_EQ(folderNames(handler.path()), std::vector<std::string>{"target"});

    auto file = handler.replacementFile("target");
    EXPECT_TRUE(file->append(bytesOf("new ")));
    EXPECT_TRUE(file->append(bytesOf("content")));
    // Appended content stays invisible under the name until finishWrite succeeds.
    EXPECT_EQ(textOf(handler.readFromFile("target")), "old");
    EXPECT_TRUE(SWFileHandler::finishWrite(*file));
    EXPECT_EQ(textOf(handler.readFromFile("target")), "new content");
    EXPECT_EQ(folderNames(handler.path()), std::vector<std::string>{"target"});

    // Nothing written is an empty file.
    auto empty = handler.replacementFile("empty");
    EXPECT_TRUE(SWFileHandler::finishWrite(*empty));
    EXPECT_EQ(handler.fileSize("empty"), 0);
}

TEST(SWFileHandlerTest, ArchivesRoundTripAndDecodeOnlyTheExpectedClass)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    platform::LogCapture log;

    // Unarchiving a missing file gives nothing.
    EXPECT_FALSE(handler.unarchiveData<Note>("state"));
    ASSERT_TRUE(handler.archiveData("state", Note{"remembered"}));
    ASSERT_TRUE(handler.fileExists("state"));
    const auto note = handler.unarchiveData<Note>("state");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, "remembered");
    // Data archived as a Note does not decode as Other.
    EXPECT_FALSE(handler.unarchiveData<Other>("state"));

    ASSERT_TRUE(handler.writeToFile("garbage", bytesOf("not a property list")));
    EXPECT_FALSE(handler.unarchiveData<Note>("garbage"));
    // None of the failed unarchives logs anything.
    EXPECT_TRUE(log.messages().empty());
}

TEST(SWFileHandlerTest, ArchiveThatCannotBeWrittenIsLoggedAndLeavesAnEmptyFile)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    platform::LogCapture log;

    // A Note whose text holds an embedded zero byte (11 characters) is expected to fail to
    // archive.
    EXPECT_FALSE(handler.archiveData("state", Note{std::string("zero\0inside", 11)}));

    EXPECT_EQ(log.messages(), std::vector<std::string>{"FileHandler archiveData error"});
    // The failed archive still leaves a zero-length file under the name, and that file does not
    // unarchive.
    EXPECT_EQ(handler.fileSize("state"), 0);
    EXPECT_FALSE(handler.unarchiveData<Note>("state"));
}

TEST(SWFileHandlerTest, SkipBackupMarksOnlyExistingFiles)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    platform::LogCapture log;

    // Marking a missing file fails, and the call does not create the file.
    EXPECT_FALSE(handler.addSkipBackupAttibute("missing"));
    EXPECT_FALSE(handler.fileExists("missing"));

    ASSERT_TRUE(handler.writeToFile("data", bytesOf("x")));
    const bool excluded = handler.addSkipBackupAttibute("data");
    char value[16] = {};
    // The mark is read back as the user.xdg.robots.backup extended attribute on the file's path.
    const auto size = ::getxattr(handler.getFilePath("data").c_str(), "user.xdg.robots.backup",
                                 value, sizeof value);
    // The error line shows that the file system refused user attributes, so the assertions would
    // not mean anything there.
    if (log.contains("FileHandler addSkipBackupAttribute error")) {
        GTEST_SKIP() << "the file system keeps no user attributes";
    }
    EXPECT_TRUE(excluded);
    // The bytes read are used only when getxattr returned a positive size; otherwise the value
    // counts as empty.
    EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), "false");
    EXPECT_TRUE(log.messages().empty());
}

TEST(SWFileHandlerTest, FileHandleForReading)
{
    qmtest::ScopedHome home;
    SWFileHandler handler(".Data", Location::documents);
    ASSERT_TRUE(handler.writeToFile("data", bytesOf("line")));
    platform::LogCapture log;

    auto stream = SWFileHandler::fileHandleForReadingURL(handler.path() / "data");
    ASSERT_TRUE(stream);
    std::string line;
    std::getline(*stream, line);
    EXPECT_EQ(line, "line");

    // A missing file gives no stream.
    EXPECT_FALSE(SWFileHandler::fileHandleForReadingURL(handler.path() / "missing"));
    // A FIFO without a writer is refused at once instead of blocking the caller.
    const auto fifo = handler.path() / "fifo";
    // A named pipe with no writer. The call must return a refusal instead of waiting for a writer.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(SWFileHandler::fileHandleForReadingURL(fifo));
    // The missing file and the FIFO each log the same line once.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"FileHandler fileHandleForReadingURL error",
                                        "FileHandler fileHandleForReadingURL error"}));
}

} // namespace
